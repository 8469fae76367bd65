// The settings dialog and list against the host's real business service on a temporary
// database: a maker adds, edits and withdraws, a checker verifies, and what the dialog and the
// list show is what the database holds. Input goes through keys and clicks.

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QtTest>

#include "Keys.h"
#include "../kvhost/HostFixture.h"
#include "ControlKinds.h"
#include "ModalDriver.h"
#include "MsgBoxResponder.h"
#include "TestMain.h"
#include "kvSUBINTRList.h"
#include "kvSUBINTRList_Edit.h"

namespace {

// The main settings window as the dialog sees it: the active child of the main window's
// document area, publishing whether verification is on.
class TVerifyingChild : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool IsVerifyEnabled READ IsVerifyEnabled)
public:
    bool IsVerifyEnabled() const { return true; }
};

// Puts the service and the window around the dialog in place for one test. The fixture is declared
// first, so it outlives the message boxes and the main window.
struct RealHost {
    HostFixture fixture{2};
    MsgBoxResponder boxes;
    QMainWindow main;

    RealHost()
    {
        RegisterHostServices(&fixture.Service());
        auto* area = new QMdiArea(&main);
        main.setCentralWidget(area);
        QMdiSubWindow* sub = area->addSubWindow(new TVerifyingChild);
        main.show();
        sub->show();
        // Adding and showing the child is not enough: it has to be the active one, as that is
        // where verification is looked up.
        area->setActiveSubWindow(sub);
    }
    // Runs before the members are destroyed, so the service is unregistered while the fixture that
    // owns it still exists, and the closed window does not trip the check in cleanup.
    ~RealHost()
    {
        main.close();
        RegisterHostServices(nullptr);
    }
    void As(int user) { fixture.Service().SetCurrentUser(user); }
    // Reads a value past the dialog and the list. The column goes into the statement as text,
    // since a name cannot be bound, so pass fixed column names; the id is bound.
    QVariant Stored(const char* column, int id)
    {
        return fixture.Service().Database().Scalar(QString("SELECT %1 FROM subintr WHERE l_id = ?").arg(column), {id});
    }
};

// Gives null for a widget of another type, which callers check first. Keys need an active window,
// but a failed activation just warns, so the later checks show what went wrong.
TFrmSUBINTRList_Edit* Dialog(QWidget* w)
{
    auto* dlg = qobject_cast<TFrmSUBINTRList_Edit*>(w);
    if (!dlg)
        return nullptr;
    dlg->activateWindow();
    if (!QTest::qWaitForWindowActive(dlg))
        qWarning("the dialog did not become active");
    return dlg;
}

bool IsRed(const QWidget* w) { return FontColor(w) == clRed; }

} // namespace

class tst_subintr_realhost : public QObject {
    Q_OBJECT
private slots:
    // Sends the standard paths to Qt's test locations, so a run does not touch the settings of the
    // user who starts it.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanup() { QVERIFY2(NoTopLevelLeft(), qPrintable(VisibleTopLevels().join(", "))); }

    // Maker adds and edits in the dialog, checker verifies each change in the dialog; the
    // database holds what was typed.
    void makerAndCheckerThroughTheDialog()
    {
        RealHost h;
        h.As(1);
        // AddSetting fills this with the new key, id first; the same key then drives the
        // verification, the edit and the second verification.
        Variant node;
        ModalDriver add([&](QWidget* w) {
            TFrmSUBINTRList_Edit* dlg = Dialog(w);
            QVERIFY(dlg);
            // The book comes from the argument of AddSetting below and is already chosen when the
            // dialog opens.
            QCOMPARE(dlg->cbZt->Value(), QString("5"));
            QVERIFY(ChooseByKeys(dlg->cbbXss, "乙证券"));
            QVERIFY(ChooseByKeys(dlg->cbbJxlx, "赎回"));
            TypeInto(dlg->edtTs, "30");
            QVERIFY(ChooseByKeys(dlg->cbbJFKM, "应收利息_申购款"));
            QVERIFY(ChooseByKeys(dlg->cbbDfkm, "利息收入_申购款"));
            TypeInto(dlg->edtLl, "1.5");
            TypeInto(dlg->edtNjxts, "360");
            QTest::mouseClick(dlg->BBtnOK, Qt::LeftButton);
        });
        QVERIFY(AddSetting("5", node));
        QVERIFY(add.Closed());
        QCOMPARE(h.boxes.Count(), 0);
        const int id = node[0].ToInt();
        QVERIFY(id > 0);
        // The state runs 2 after adding, 1 after verification, 3 after the edit and 1 again after
        // the second verification.
        QCOMPARE(h.fixture.State(id), 2);

        // The maker was user 1, so the session changes to another user before each verification
        // and back again before the edit.
        h.As(2);
        ModalDriver verifyAdd([&](QWidget* w) {
            TFrmSUBINTRList_Edit* dlg = Dialog(w);
            QVERIFY(dlg);
            QCOMPARE(dlg->Caption(), QString("TA申购款计息－新增复核"));
            QCOMPARE(dlg->cbbXss->Text(), QString("乙证券"));
            QCOMPARE(dlg->edtLl->Value(), 1.5);
            // The maker chose the account by its title; what comes back from the host is its code.
            QCOMPARE(dlg->cbbJFKM->Value(), QString("1221.03"));
            QTest::mouseClick(dlg->BBtnOK, Qt::LeftButton);
        });
        QVERIFY(VerifySetting(node));
        QCOMPARE(h.boxes.Count(), 0);
        QCOMPARE(h.fixture.State(id), 1);

        h.As(1);
        ModalDriver edit([&](QWidget* w) {
            TFrmSUBINTRList_Edit* dlg = Dialog(w);
            QVERIFY(dlg);
            QCOMPARE(dlg->edtTs->Value(), 30.0);
            TypeInto(dlg->edtLl, "2.25");
            QTest::mouseClick(dlg->BBtnOK, Qt::LeftButton);
        });
        QVERIFY(EditSetting(node));
        QCOMPARE(h.boxes.Count(), 0);
        QCOMPARE(h.fixture.State(id), 3);

        h.As(2);
        ModalDriver verifyEdit([&](QWidget* w) {
            TFrmSUBINTRList_Edit* dlg = Dialog(w);
            QVERIFY(dlg);
            QCOMPARE(dlg->Caption(), QString("TA申购款计息－修改复核"));
            QVERIFY(dlg->VerifyPanel->isVisible());
            QCOMPARE(dlg->edtLl->Value(), 2.25);
            // Just the rate was edited, so the field and its label are marked while the days and
            // the distributor keep their colour.
            QVERIFY(IsRed(dlg->edtLl) && IsRed(dlg->lblLl));
            QVERIFY(!IsRed(dlg->edtTs) && !IsRed(dlg->cbbXss));
            // The first button shows the values before the edit, 1.5, and the second returns to
            // the proposed ones before OK is pressed.
            QTest::mouseClick(dlg->RadioButton1, Qt::LeftButton);
            QCOMPARE(dlg->edtLl->Value(), 1.5);
            QTest::mouseClick(dlg->RadioButton2, Qt::LeftButton);
            QTest::mouseClick(dlg->BBtnOK, Qt::LeftButton);
        });
        QVERIFY(VerifySetting(node));
        QCOMPARE(h.boxes.Count(), 0);
        QCOMPARE(h.fixture.State(id), 1);
        QCOMPARE(h.Stored("en_nll", id).toDouble(), 2.25);
    }

    // Someone else changes the setting while the maker has it open: his save names the version
    // he saw, the host refuses it, and the caller learns that the list must be read again.
    void aChangeOnAnOutdatedScreenIsRefused()
    {
        RealHost h;
        const int id = h.fixture.AddSetting(1);
        QVERIFY(id > 0);
        h.As(1);
        // EditSetting returns false for a cancelled dialog as well, so this second result is what
        // tells the caller of an outdated screen.
        bool refused = false;
        ModalDriver edit([&](QWidget* w) {
            TFrmSUBINTRList_Edit* dlg = Dialog(w);
            QVERIFY(dlg);
            QVERIFY(!dlg->FVersion.IsNullOrEmpty());
            // Saved from inside the driver, while the maker's dialog is open and already holds the
            // version it read; the stored setting moves on behind it.
            const Reply other = h.fixture.Call(3, "Edit_SUBINTR_Item",
                                               HostFixture::SaveMessage(id, true, {{"nll", "3"}}));
            QVERIFY2(other.ok(), qPrintable(other.error));
            // Makes user 1 current again after the call for user 3, so that the save below is the
            // maker's.
            h.As(1);
            h.boxes.Answer(IDOK);
            TypeInto(dlg->edtLl, "2");
            QTest::mouseClick(dlg->BBtnOK, Qt::LeftButton);
            QCoreApplication::processEvents();
            // A refused save must leave the dialog open with the maker's input; Escape then closes
            // it so that EditSetting can return.
            QVERIFY(dlg->isVisible());
            QTest::keyClick(dlg, Qt::Key_Escape);
        });
        QVERIFY(!EditSetting(Variant(QList<Variant>{id, 5}), refused));
        QVERIFY(refused);
        QCOMPARE(h.boxes.Count(), 1);
        QCOMPARE(h.boxes.Last().caption, QString("修改TA申购款计息记录"));
        QVERIFY2(h.boxes.Last().text.contains("其他操作员"), qPrintable(h.boxes.Last().text));
    }

    // The same workflow through the list's commands: the maker adds, edits and withdraws, the
    // checker verifies; after each step the list shows what the database holds.
    void makerAndCheckerThroughTheList()
    {
        RealHost h;
        h.As(1);
        TFramSUBINTRList list;
        list.SetOnGetParams([](QString& p) {
            p = "<param ztbh=\"5\" date=\"20240131\" verify=\"1\"/>";
            return true;
        });
        list.SetVerifyEnabled(true);
        list.SetVerifyModes(TVerifyModes{vmUndo});
        // Plays an owner who permits the current row: a count of 1 and its key, or null on an
        // empty list, where there is nothing to act on.
        list.MultiSelectAction = [&list](QObject*, Variant& selects, const QString&) {
            const Variant node = list.NodeID();
            selects = node.IsNull() ? Variant::Null() : Variant(QList<Variant>{1, node});
        };
        // Keeps both commands enabled on each update, as no main window is there to decide it.
        for (TAction* a : {list.acVerify, list.acUndo})
            a->OnUpdate = [a](QObject*) { a->SetEnabled(true); };
        list.RefreshList();
        QCOMPARE(list.ADODataSet1->RecordCount(), 0);

        // Agrees: the list's current row and the database's row of the setting.
        auto agrees = [&](int id, int state, double rate) {
            QCOMPARE(list.ADODataSet1->RecordCount(), 1);
            QCOMPARE(list.ADODataSet1->FieldByName("L_ID")->AsVariant().ToInt(), id);
            QCOMPARE(list.ADODataSet1->FieldByName("state")->AsVariant().ToInt(), state);
            QCOMPARE(list.ADODataSet1->FieldByName("EN_NLL")->AsVariant().ToDouble(), rate);
            QCOMPARE(h.fixture.State(id), state);
        };

        ModalDriver add([&](QWidget* w) {
            TFrmSUBINTRList_Edit* dlg = Dialog(w);
            QVERIFY(dlg);
            QVERIFY(ChooseByKeys(dlg->cbbXss, "直销中心"));
            QVERIFY(ChooseByKeys(dlg->cbbZhlx, "直销账户"));
            TypeInto(dlg->edtTs, "1");
            QVERIFY(ChooseByKeys(dlg->cbbJFKM, "应收利息_申购款"));
            QVERIFY(ChooseByKeys(dlg->cbbDfkm, "利息收入_申购款"));
            TypeInto(dlg->edtLl, "1.5");
            TypeInto(dlg->edtNjxts, "365");
            QTest::mouseClick(dlg->BBtnOK, Qt::LeftButton);
        });
        QVERIFY(list.acAdd->Execute());
        QVERIFY(add.Closed());
        // The id is taken from the list, so this also relies on the add command having reloaded it
        // before returning.
        const int id = list.ADODataSet1->FieldByName("L_ID")->AsVariant().ToInt();
        agrees(id, 2, 1.5);
        QCOMPARE(list.ADODataSet1->FieldByName("L_ZHLX")->AsVariant().ToInt(), 2);

        h.As(2);
        ModalDriver verify([&](QWidget* w) {
            TFrmSUBINTRList_Edit* dlg = Dialog(w);
            QVERIFY(dlg);
            QTest::mouseClick(dlg->BBtnOK, Qt::LeftButton);
        });
        QVERIFY(list.acVerify->Execute());
        QVERIFY(verify.Closed());
        agrees(id, 1, 1.5);

        h.As(1);
        ModalDriver edit([&](QWidget* w) {
            TFrmSUBINTRList_Edit* dlg = Dialog(w);
            QVERIFY(dlg);
            TypeInto(dlg->edtLl, "2.75");
            QTest::mouseClick(dlg->BBtnOK, Qt::LeftButton);
        });
        QVERIFY(list.acEdit->Execute());
        QVERIFY(edit.Closed());
        // An edit waiting for verification is already listed with its new rate, 2.75, and state 3
        // sets it apart.
        agrees(id, 3, 2.75);

        h.boxes.Answer(IDOK);
        QVERIFY(list.acUndo->Execute());
        QCOMPARE(h.boxes.Last().text, QString("请确认是否撤销修改当前所选的记录？"));
        // Withdrawing brings back the verified values: rate 1.5 and state 1, just as before the
        // edit.
        agrees(id, 1, 1.5);
        // The withdrawal's question is the one box of the whole workflow; an error reported in an
        // earlier step would raise the count.
        QCOMPARE(h.boxes.Count(), 1);
    }
};

KV_TEST_MAIN(tst_subintr_realhost)
#include "tst_subintr_realhost.moc"
