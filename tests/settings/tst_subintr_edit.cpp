// The settings edit dialog against a scripted host: what each mode shows and sends, the
// distributor and end-date rules, the required check, and the verify display of a pending
// modification. Input goes through keys and clicks.

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLocale>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableWidget>
#include <QLineEdit>
#include <QtTest>

#include "Keys.h"
#include "ControlKinds.h"
#include "DateUtils.h"
#include "Dllinterface.h"
#include "MainForm.h"
#include "ModalDriver.h"
#include "MsgBoxResponder.h"
#include "RowsetBuilder.h"
#include "ScriptedHost.h"
#include "TestMain.h"
#include "kvSUBINTRList_Edit.h"

namespace {

// Holds the five characters that need escaping in an XML attribute: the double quote, the angle
// brackets, the ampersand and the apostrophe. It serves as a distributor's name.
const QString kHostile = QStringLiteral("a\"b<c>&'d");
// The same name as a message must carry it. Keep both constants in step. A second round of
// escaping would also fail the comparison, since it would turn &quot; into &amp;quot;.
const QString kHostileXml = QStringLiteral("a&quot;b&lt;c&gt;&amp;&apos;d");

// Entries are name:type, and their order is the order of the values in SettingRow. Tests rely on
// it by position (index 5 is L_ZHLX) and append L_VERSION at the end, so a new column in the
// middle shifts both.
const QStringList kSettingColumns{"L_ID:int",      "L_ZTBH:int",     "d_ksrq:date",   "d_jsrq:date",
                                  "VC_JGID:string", "L_ZHLX:int",     "VC_JXLX:string", "L_JXTS:int",
                                  "L_NJXTS:int",    "EN_NLL:decimal", "VC_JFKM:string", "VC_DFKM:string",
                                  "l_xgbz:int"};

// One row of View_SUBINTR_Item in kSettingColumns order.
QList<Variant> SettingRow(int xgbz, const Variant& end, const QString& jgid, double rate, const QString& jfkm = "1221.03")
{
    // The fixed key 7 and book 5 are what the expected View, Edit and Verify messages contain.
    // Only the change code, end date, distributor, rate and debit subject can vary, so two rows
    // built here differ just where a test wants a difference.
    return {7, 5, "2024-01-01", end, jgid, 1, "1", 30, 360, rate, jfkm, "6011.02", xgbz};
}

// Books 5 (with subjects), 6 (other subjects, a name that looks like a placeholder) and 7 (no
// subjects); distributors with a direct-sales channel and a hostile name.
struct EditHost {
    ScriptedHost host;
    // A test that expects a box calls boxes.Answer before the step that raises it; tests that
    // expect silence compare Count() with 0.
    MsgBoxResponder boxes;

    // Sets a working default for the host's methods, apart from View_SUBINTR_Item, which a test
    // supplies through View(). A test changes a default by calling Answer or Fail again for the
    // same method, before the dialog or the click that needs it.
    EditHost()
    {
        // The name with %1 is there to catch a message built by chained QString::arg calls, where
        // a later argument would replace the %1 inside the name. Book 7 is last on purpose: one
        // test reaches it with the End key.
        host.SetBooks({{5, "5_基金A", 7}, {6, "\"%1\"基金", 7}, {7, "7_空账套", 7}});
        // This date becomes the start date of an addition, so the expected begin="2024-01-31" and
        // the day offsets in endDateRules are counted from it.
        host.Answer("Get_DatabaseDate", MakeRowsetXml({"d_date:date"}, {{"2024-01-31"}}));
        // D1 has an ordinary name, D3 contains 直销 and so triggers the account type rule, and D9
        // needs escaping.
        host.Answer("Get_TAXss_List", MakeRowsetXml({"vc_jgdm:string", "vc_jgmc:string"},
                                                    {{"D1", "甲银行"}, {"D3", "直销中心"}, {"D9", kHostile}}));
        // A handler instead of a fixed answer, because the reply depends on the book in the
        // request. The first column sorts subjects into lists: for book 5 the two rows with 1 land
        // in the debit box and the row with 2 in the credit box, while the row with 3 must appear
        // in neither. Tests therefore expect 2 and 1 items.
        host.Handle("Account_KMList_Leaf", [](const QString& params, QString& result, QString&) {
            const QStringList cols{"l_jdfx:int", "vc_code:string", "vc_name:string"};
            // The quotes belong to the search text, so the whole attribute value must match and a
            // book such as 55 would not be taken for 5.
            if (params.contains("FundID=\"5\""))
                result = MakeRowsetXml(cols, {{1, "1221.03", "应收利息_申购款"}, {3, "9", "不用的科目"},
                                              {2, "6011.02", "利息收入_申购款"}, {1, "1221.04", "应收利息_赎回款"}});
            else if (params.contains("FundID=\"6\""))
                result = MakeRowsetXml(cols, {{1, "%1", "\"%1\"科目"}, {2, "6011.09", "利息收入_六号"}});
            else
                result = MakeRowsetXml(cols, {});
            // Book 7 gets the same return code with an empty rowset: it stands for a book that has
            // no subjects, not for a failed call.
            return 0;
        });
        // For an addition the return code is the new key, which AddSetting hands back as node[0].
        host.Answer("Add_SUBINTR_Item", QString(), 42);
        host.Answer("Edit_SUBINTR_Item", QString(), 0);
        host.Answer("Verify_SUBINTR_Item", QString(), 0);
    }

    // Sets the rows that the next load receives. Whoever passes wider columns must append a
    // matching value to each row, as the L_VERSION tests do.
    void View(const QList<QList<Variant>>& rows, const QStringList& columns = kSettingColumns)
    {
        host.Answer("View_SUBINTR_Item", MakeRowsetXml(columns, rows));
    }
    // Collects the parameter texts of the calls to one method. The list is empty if the method was
    // not called, so isEmpty() after the dialog has closed proves that nothing was sent.
    QStringList Sent(const QString& method) const
    {
        QStringList out;
        for (const ScriptedCall& c : host.CallsTo(method))
            out << c.params;
        return out;
    }
};

TFrmSUBINTRList_Edit* Dialog(QWidget* w)
{
    // qobject_cast accepts null, so a missing window and a window of another class both end in the
    // warning below and a null result.
    auto* dlg = qobject_cast<TFrmSUBINTRList_Edit*>(w);
    if (!dlg) {
        qWarning("the modal window is %s", w ? w->metaObject()->className() : "none");
        return nullptr;
    }
    // Keys and focus reach only the active window.
    dlg->activateWindow();
    // An inactive window gives a warning and no failure: the test goes on and fails, if at all, at
    // its own comparison, with this line in the log as a hint.
    if (!QTest::qWaitForWindowActive(dlg))
        qWarning("the dialog did not become active");
    return dlg;
}

// Clicks with the mouse instead of calling setChecked, so that a closed picker has the chance to
// ignore it; closedFieldsTakeNoInput depends on that.
void ClickEndCheckBox(TFrmSUBINTRList_Edit* dlg)
{
    QCheckBox* box = dlg->dtpEnd->CheckBox();
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() / 2));
}

// Fills everything an added setting needs for book 5, by keys.
void FillBook5(TFrmSUBINTRList_Edit* dlg)
{
    // QVERIFY returns from this helper alone. A failed choice marks the test as failed, but the
    // caller carries on with a partly filled dialog. Distributor, account type and start date are
    // left at the dialog's defaults.
    QVERIFY(ChooseByKeys(dlg->cbbJxlx, "赎回"));
    TypeInto(dlg->edtTs, "30");
    QVERIFY(ChooseByKeys(dlg->cbbJFKM, "应收利息_申购款"));
    QVERIFY(ChooseByKeys(dlg->cbbDfkm, "利息收入_申购款"));
    TypeInto(dlg->edtLl, "2.5");
    TypeInto(dlg->edtNjxts, "360");
}

// Works for captions and fields alike, which lets the verify test check a field and its label in
// one loop.
bool IsRed(const QWidget* w) { return FontColor(w) == clRed; }

// The field of the dialog a focused widget belongs to (a picker's edit is the picker's).
QString FieldOf(QWidget* w, const QWidget* dlg)
{
    // Climbs until the parent is the dialog or PanelFoot. The inner edit of dtpEnd thus yields
    // "dtpEnd", while a foot button stops at once and yields its own name instead of the panel's.
    while (w && w->parentWidget() && w->parentWidget() != dlg && w->parentWidget()->objectName() != "PanelFoot")
        w = w->parentWidget();
    // No focused widget gives "none", which shows up in the compared list as a readable mismatch.
    return w ? w->objectName() : QString("none");
}

// The colour the field is drawn in, away from its text.
QColor FieldColor(QWidget* w, bool textOnTheRight)
{
    const QImage img = w->grab().toImage();
    // Picks one pixel at mid-height where no text is expected: 5 from the left edge for
    // right-aligned numbers, otherwise 40 from the right edge, which also keeps clear of a
    // drop-down button. For a box of 200 by 20 that is the point (160, 10).
    return img.pixelColor(textOnTheRight ? 5 : w->width() - 40, w->height() / 2);
}

void Shot(QWidget* w, const char* name)
{
    // Pictures are written when KV_SHOTS names a directory. Without it the function does nothing,
    // and no check depends on the files.
    if (const QByteArray dir = qgetenv("KV_SHOTS"); !dir.isEmpty())
        w->grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
}

// A child window of a main window's document area that publishes IsVerifyEnabled, as the
// main settings window does.
class TVerifyingChild : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool IsVerifyEnabled READ IsVerifyEnabled)
public:
    // Constant, because the test needs verification switched on for a dialog opened while this
    // child is active.
    bool IsVerifyEnabled() const { return true; }
};

} // namespace

// The usual test builds an EditHost, arms a ModalDriver with the steps to run inside the dialog,
// and then calls AddSetting, EditSetting, VerifySetting or ViewSetting. The driver must come
// first, since that call does not return until the modal dialog closes. A failed check inside the
// lambda leaves the lambda only, so the outer checks still run.
class tst_subintr_edit : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this after each test function and each data row. It takes back the German
    // locale and blames a window left open on the test that left it, before it can steal focus
    // from the next one.
    void cleanup()
    {
        QLocale::setDefault(QLocale::c());
        QVERIFY2(NoTopLevelLeft(), qPrintable(VisibleTopLevels().join(", ")));
    }

    // The save message of an addition carries names with markup and a placeholder as XML text,
    // numbers with "." whatever the locale; OK hands back the new key.
    void addSendsTheSaveMessage()
    {
        // German writes 2,5 for 2.5, so a number formatted with the default locale would show in
        // the message. Set before the dialog is created.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        EditHost h;
        // A marker of another type than the result: success must replace it with an array, and the
        // cancel test checks that it survives.
        Variant node = "untouched";
        ModalDriver driver([](QWidget* w) {
            TFrmSUBINTRList_Edit* dlg = Dialog(w);
            QVERIFY(dlg);
            Shot(dlg, "add");
            QCOMPARE(dlg->Caption(), QString("TA申购款计息记录－新增"));
            // The book passed to AddSetting is already chosen when the dialog opens, so the
            // subject lists are those of book 6.
            QCOMPARE(dlg->cbZt->Value(), QString("6"));
            QCOMPARE(dlg->cbbXss->Text(), QString("<通用配置>"));
            QVERIFY(dlg->cbbZhlx->ReadOnly());
            // An addition starts open-ended: the end date is unchecked and blank, and is sent as
            // end="".
            QVERIFY(!dlg->dtpEnd->Checked());
            QVERIFY(dlg->dtpEnd->IsBlank());
            QVERIFY(ChooseByKeys(dlg->cbbXss, kHostile));
            // The subject's code is %1 and its name contains %1 too, so both the jfkm attribute
            // and the shown text are exposed to a wrong replacement.
            QVERIFY(ChooseByKeys(dlg->cbbJFKM, "\"%1\"科目"));
            QVERIFY(ChooseByKeys(dlg->cbbDfkm, "利息收入_六号"));
            TypeInto(dlg->edtTs, "30");
            TypeInto(dlg->edtLl, "2.5");
            TypeInto(dlg->edtNjxts, "365");
            QTest::mouseClick(dlg->BBtnOK, Qt::LeftButton);
        });
        QVERIFY(AddSetting("6", node));
        QVERIFY(driver.Closed());
        QCOMPARE(h.boxes.Count(), 0);
        // Compares the whole text, including attribute order. The test chose no interest type and
        // no account type, so jxlx="1" with 申购 and zhlx="1" are the dialog's defaults. verify is
        // "0" because no window that publishes IsVerifyEnabled is active.
        QCOMPARE(h.Sent("Add_SUBINTR_Item"),
                 QStringList("<Param ID=\"0\" verify=\"0\" ztbh=\"6\" begin=\"2024-01-31\" end=\"\" jgid=\"D9\" "
                             "zhlx=\"1\" jfkm=\"%1\" dfkm=\"6011.09\" nll=\"2.5\" jxts=\"30\" jxlx=\"1\" njxts=\"365\" "
                             "VC_ZTMC=\"&quot;%1&quot;基金\" JGMC=\"" + kHostileXml + "\" JXLXMC=\"申购\" />"));
        // The result is the pair of key and book, the same shape that EditSetting, VerifySetting
        // and ViewSetting take as their argument.
        QVERIFY(node.IsArray());
        QCOMPARE(node[0].ToInt(), 42);
        QCOMPARE(node[1].ToString(), QString("6"));
        // One question for the book's subjects, though the book was set and then asked for.
        QCOMPARE(h.Sent("Account_KMList_Leaf"), QStringList("<param FundID=\"6\" YWLB = \"2005\"/>"));
    }

    void cancelledAddLeavesTheKey()
    {
        EditHost h;
        Variant node = "untouched";
        // Sends Escape straight to the modal window, with nothing filled in, so neither the
        // required check nor a message box comes into play.
        ModalDriver driver([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
        QVERIFY(!AddSetting("5", node));
        QVERIFY(driver.Closed());
        QCOMPARE(node.ToString(), QString("untouched"));
        QVERIFY(h.Sent("Add_SUBINTR_Item").isEmpty());
    }

    // A failed save keeps the dialog open with what was typed; a retry can succeed.
    void failedSaveKeepsTheDialogOpen()
    {
        EditHost h;
        // Replaces the good answer from EditHost for the first attempt; the driver swaps it again
        // before the second.
        h.host.Fail("Add_SUBINTR_Item", "账套已结账");
        h.boxes.Answer(IDOK);
        Variant node;
        bool stillOpen = false;
        ModalDriver driver([&](QWidget* w) {
            TFrmSUBINTRList_Edit* dlg = Dialog(w);
            FillBook5(dlg);
            QTest::mouseClick(dlg->BBtnOK, Qt::LeftButton);
            // Lets queued events run, so that a close triggered by the click would have taken
            // effect before visibility is read.
            QCoreApplication::processEvents();
            stillOpen = dlg->isVisible();
            QCOMPARE(dlg->edtLl->Value(), 2.5);
            // 43 differs from the default 42, so node[0] proves that the key comes from the second
            // reply.
            h.host.Answer("Add_SUBINTR_Item", QString(), 43);
            QTest::mouseClick(dlg->BBtnOK, Qt::LeftButton);
        });
        QVERIFY(AddSetting("5", node));
        QVERIFY(stillOpen);
        QCOMPARE(h.boxes.Count(), 1);
        QCOMPARE(h.boxes.Last().text, QString("账套已结账"));
        QCOMPARE(h.boxes.Last().caption, QString("新增TA申购款计息记录"));
        QCOMPARE(h.boxes.Last().flags, 48);
        // Both attempts reached the host: the failure did not block a second send.
        QCOMPARE(h.Sent("Add_SUBINTR_Item").size(), 2);
        QCOMPARE(node[0].ToInt(), 43);
    }

    void endDateRules_data()
    {
        QTest::addColumn<int>("endOffset"); // days from the start date; 99: left unchecked
        QTest::addColumn<QString>("sentEnd"); // "-": nothing sent
        QTest::newRow("open-ended") << 99 << "";
        QTest::newRow("same day") << 0 << "2024-01-31";
        // One day before the start is 2024-01-30. The same-day row marks the boundary: an end
        // equal to the start is accepted.
        QTest::newRow("a day earlier") << -1 << "-";
    }
    void endDateRules()
    {
        QFETCH(int, endOffset);
        QFETCH(QString, sentEnd);
        EditHost h;
        // The refused row is the one that raises a box; the other rows prepare no answer because
        // none should be needed.
        if (sentEnd == "-")
            h.boxes.Answer(IDOK);
        Variant node;
        QWidget* focused = nullptr;
        ModalDriver driver([&](QWidget* w) {
            TFrmSUBINTRList_Edit* dlg = Dialog(w);
            FillBook5(dlg);
            if (endOffset != 99) {
                ClickEndCheckBox(dlg);
                QVERIFY(dlg->dtpEnd->Checked());
                // Checking the box must bring up a date. The keys below step from that date, which
                // has to be the start date.
                QVERIFY(!dlg->dtpEnd->IsBlank());
                dlg->dtpEnd->Edit()->setFocus();
                // One key press per day: offset -1 gives a single Down from 31 to 30, offset 0
                // gives no press at all.
                const Qt::Key key = endOffset < 0 ? Qt::Key_Down : Qt::Key_Up;
                // Up and Down act on the current section, so the day is selected explicitly, and
                // after setFocus, which may move the selection.
                dlg->dtpEnd->Edit()->setCurrentSection(QDateTimeEdit::DaySection);
                for (int i = 0; i < std::abs(endOffset); ++i)
                    QTest::keyClick(dlg->dtpEnd->Edit(), key);
                // Adding an integer to a date adds days. With offset 0 this also confirms that the
                // checked end date begins at the start date.
                QCOMPARE(dlg->dtpEnd->DateTime(), EncodeDate(2024, 1, 31) + endOffset);
            }
            QTest::mouseClick(dlg->BBtnOK, Qt::LeftButton);
            QCoreApplication::processEvents();
            // Focus is read in every row but judged only while the dialog is still visible; after
            // a successful save it has closed.
            focused = QApplication::focusWidget();
            if (dlg->isVisible()) {
                // The focus may sit on the picker itself or on a widget inside it; both let the
                // operator correct the date at once.
                QVERIFY(dlg->dtpEnd->isAncestorOf(focused) || focused == dlg->dtpEnd);
                // The refused save leaves the dialog open, so it has to be cancelled here or
                // AddSetting would not return.
                QTest::keyClick(dlg, Qt::Key_Escape);
            }
        });
        const bool saved = AddSetting("5", node);
        QVERIFY(driver.Closed());
        if (sentEnd == "-") {
            QVERIFY(!saved);
            QVERIFY(h.Sent("Add_SUBINTR_Item").isEmpty());
            QCOMPARE(h.boxes.Count(), 1);
            QCOMPARE(h.boxes.Last().text, QString("结束日期不能小于开始日期,请重新设置！"));
            QCOMPARE(h.boxes.Last().caption, QString("提示"));
        } else {
            QVERIFY(saved);
            QCOMPARE(h.Sent("Add_SUBINTR_Item").size(), 1);
            // The spaces around the attribute make it match as a whole, so the open-ended row
            // really requires end="" and not a date.
            QVERIFY2(h.Sent("Add_SUBINTR_Item")[0].contains(" end=\"" + sentEnd + "\" "),
                     qPrintable(h.Sent("Add_SUBINTR_Item")[0]));
        }
    }

    // A book without subjects cannot be saved: the check names the debit subject. Choosing that
    // book after one with subjects keeps the earlier lists.
    void requiredCheck_data()
    {
        QTest::addColumn<QString>("book");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("named");
        // Both subjects are missing for this book, so the row also fixes the order of the check:
        // debit is named before credit.
        QTest::newRow("book without subjects") << "7" << "2.5" << "借方科目";
        // Zero counts as not filled in, although the field holds a number.
        QTest::newRow("rate 0") << "5" << "0" << "年利率(%)";
    }
    void requiredCheck()
    {
        QFETCH(QString, book);
        QFETCH(QString, rate);
        QFETCH(QString, named);
        EditHost h;
        h.boxes.Answer(IDOK);
        Variant node;
        QWidget* focused = nullptr;
        QWidget* expected = nullptr;
        ModalDriver driver([&](QWidget* w) {
            TFrmSUBINTRList_Edit* dlg = Dialog(w);
            QVERIFY(ChooseByKeys(dlg->cbbJxlx, "申购"));
            TypeInto(dlg->edtTs, "30");
            TypeInto(dlg->edtNjxts, "360");
            if (book == "5") {
                QVERIFY(ChooseByKeys(dlg->cbbJFKM, "应收利息_申购款"));
                QVERIFY(ChooseByKeys(dlg->cbbDfkm, "利息收入_申购款"));
            }
            // The rate is typed for both rows, so that in the first one the subjects are all that
            // is missing.
            TypeInto(dlg->edtLl, rate);
            QTest::mouseClick(dlg->BBtnOK, Qt::LeftButton);
            QCoreApplication::processEvents();
            focused = QApplication::focusWidget();
            // The cast gives both branches of the conditional a common pointer type. The focus
            // must land on the field that the message names.
            expected = book == "5" ? static_cast<QWidget*>(dlg->edtLl) : dlg->cbbJFKM;
            QTest::keyClick(dlg, Qt::Key_Escape);
        });
        QVERIFY(!AddSetting(book, node));
        QVERIFY(h.Sent("Add_SUBINTR_Item").isEmpty());
        QCOMPARE(h.boxes.Count(), 1);
        QCOMPARE(h.boxes.Last().text, QString("请输入『%1』").arg(named));
        // The pointers are captured while the dialog is open and compared after it has closed, so
        // this is a test of identity; do not read the widget through them here.
        QCOMPARE(focused, expected);
    }

    void bookWithoutSubjectsKeepsTheEarlierLists()
    {
        EditHost h;
        Variant node;
        ModalDriver driver([&](QWidget* w) {
            TFrmSUBINTRList_Edit* dlg = Dialog(w);
            // The two debit subjects of book 5, the starting point for the comparison after the
            // switch.
            QCOMPARE(dlg->cbbJFKM->Items().Count(), 2);
            dlg->cbZt->setFocus();
            QTest::keyClick(dlg->cbZt, Qt::Key_End); // the last book: 7, without subjects
            QCOMPARE(dlg->cbZt->Value(), QString("7"));
            // One request for book 5 on opening and one for book 7 now. The host was asked, so the
            // unchanged lists below are not the result of a skipped request.
            QCOMPARE(h.Sent("Account_KMList_Leaf").size(), 2);
            QCOMPARE(dlg->cbbJFKM->Items().Count(), 2);
            // Checks an entry as well as the count, since two entries alone would not prove that
            // they are still those of book 5.
            QCOMPARE(dlg->cbbJFKM->Items()[1], QString("应收利息_赎回款"));
            QCOMPARE(dlg->cbbDfkm->Items().Count(), 1);
            QTest::keyClick(dlg, Qt::Key_Escape);
        });
        QVERIFY(!AddSetting("5", node));
        QVERIFY(driver.Closed());
    }

    // A distributor whose name says 直销 opens the account type; another one, or the general
    // entry, closes it and puts it back to 总清算账户. View mode never changes it.
    void distributorRule()
    {
        EditHost h;
        Variant node;
        ModalDriver driver([&](QWidget* w) {
            TFrmSUBINTRList_Edit* dlg = Dialog(w);
            QVERIFY(ChooseByKeys(dlg->cbbXss, "直销中心"));
            QVERIFY(!dlg->cbbZhlx->ReadOnly());
            // Moves the account type away from its default first; otherwise the reset after the
            // next distributor could not be seen.
            QVERIFY(ChooseByKeys(dlg->cbbZhlx, "直销账户"));
            QVERIFY(ChooseByKeys(dlg->cbbXss, "甲银行"));
            QVERIFY(dlg->cbbZhlx->ReadOnly());
            QCOMPARE(dlg->cbbZhlx->Text(), QString("总清算账户"));
            // Repeats the round for the general entry, which is no host row and might be handled
            // apart from named distributors.
            QVERIFY(ChooseByKeys(dlg->cbbXss, "直销中心"));
            QVERIFY(ChooseByKeys(dlg->cbbZhlx, "直销账户"));
            QVERIFY(ChooseByKeys(dlg->cbbXss, "<通用配置>"));
            QVERIFY(dlg->cbbZhlx->ReadOnly());
            // The value behind 总清算账户, the one sent as zhlx="1".
            QCOMPARE(dlg->cbbZhlx->Value(), QString("1"));
            QTest::keyClick(dlg, Qt::Key_Escape);
        });
        QVERIFY(!AddSetting("5", node));
        QVERIFY(driver.Closed());
    }

    // Without distributors from the host the general entry is still there, and chosen.
    void generalEntryWithoutDistributors()
    {
        EditHost h;
        h.host.Answer("Get_TAXss_List", MakeRowsetXml({"vc_jgdm:string", "vc_jgmc:string"}, {}));
        // Created without being shown: the constructor alone loads the distributors and applies
        // the account type rule.
        TFrmSUBINTRList_Edit dlg;
        QCOMPARE(dlg.cbbXss->Items().Count(), 1);
        QCOMPARE(dlg.cbbXss->Text(), QString("<通用配置>"));
        // The general entry is stored as ALL. A loaded row with that distributor code shows the
        // same text, as verifyCaptionNamesTheChange checks.
        QCOMPARE(dlg.cbbXss->Value(), QString("ALL"));
        QVERIFY(dlg.cbbZhlx->ReadOnly());
        // A refused distributor list: the error box even without a text, and no general entry.
        h.host.Fail("Get_TAXss_List", "");
        // Must be ready before the next line, because the constructor itself raises the box.
        h.boxes.Answer(IDOK);
        TFrmSUBINTRList_Edit failed;
        QCOMPARE(failed.cbbXss->Items().Count(), 0);
        // With an empty list there is no choice for the rule to act on, so the account type stays
        // open.
        QVERIFY(!failed.cbbZhlx->ReadOnly());
        QCOMPARE(h.boxes.Count(), 1);
        QCOMPARE(h.boxes.Last().caption, QString("填充销售商"));
        QCOMPARE(h.boxes.Last().flags, 16);
    }

    // Verifying a pending modification: the modified values first, changed fields and their
    // captions red; the radio buttons switch versions and the marks stay; 复核 sends the key.
    void verifyShowsAPendingModification()
    {
        EditHost h;
        // The earlier row has change code 1, the pending one 3. They differ in end date,
        // distributor and rate and agree elsewhere, which gives the red and the unmarked lists
        // below.
        h.View({SettingRow(1, Variant::Null(), "D1", 1.5), SettingRow(3, "2024-06-30", "D3", 2.25)});
        ModalDriver driver([&](QWidget* w) {
            TFrmSUBINTRList_Edit* dlg = Dialog(w);
            QVERIFY(dlg);
            Shot(dlg, "verify");
            QCOMPARE(dlg->Caption(), QString("TA申购款计息－修改复核"));
            QCOMPARE(dlg->BBtnOK->Caption(), QString("复核"));
            QVERIFY(dlg->VerifyPanel->isVisible());
            // RadioButton2 stands for the modified version and RadioButton1 for the earlier one.
            QVERIFY(dlg->RadioButton2->isChecked());
            QCOMPARE(dlg->edtLl->Value(), 2.25);
            QCOMPARE(dlg->cbbXss->Text(), QString("直销中心"));
            QVERIFY(dlg->dtpEnd->Checked());
            // Fields are listed with their captions. The end date counts as changed although one
            // side is null and not another date.
            for (QWidget* c : QList<QWidget*>{dlg->edtLl, dlg->lblLl, dlg->cbbXss, dlg->lblXss, dlg->dtpEnd, dlg->lblEnd})
                QVERIFY2(IsRed(c), qPrintable(c->objectName()));
            for (QWidget* c : QList<QWidget*>{dlg->edtTs, dlg->lblTs, dlg->cbbJFKM, dlg->lblJfkm, dlg->dtpBegin, dlg->cbZt})
                QVERIFY2(!IsRed(c), qPrintable(c->objectName()));
            // Read-only: keys do not change a field.
            dlg->cbbXss->setFocus();
            // In an open box Home would jump to the first entry, so unchanged text shows that the
            // key was refused.
            QTest::keyClick(dlg->cbbXss, Qt::Key_Home);
            QCOMPARE(dlg->cbbXss->Text(), QString("直销中心"));

            QTest::mouseClick(dlg->RadioButton1, Qt::LeftButton);
            QCOMPARE(dlg->edtLl->Value(), 1.5);
            QCOMPARE(dlg->cbbXss->Text(), QString("甲银行"));
            // The earlier row has a null end date, so switching back must also clear the check
            // mark and the text set by the pending row.
            QVERIFY(!dlg->dtpEnd->Checked());
            QVERIFY(dlg->dtpEnd->IsBlank());
            // The marks come from comparing the two rows, not from the one on display, so they
            // hold in both versions.
            QVERIFY(IsRed(dlg->edtLl) && IsRed(dlg->lblLl) && !IsRed(dlg->edtTs));
            QTest::mouseClick(dlg->RadioButton2, Qt::LeftButton);
            QCOMPARE(dlg->edtLl->Value(), 2.25);
            // The end date must return in full after having been blanked, not merely be checked
            // again.
            QCOMPARE(dlg->dtpEnd->DateTime(), EncodeDate(2024, 6, 30));
            QVERIFY(IsRed(dlg->edtLl));
            // The arrow keys switch versions as the clicks do.
            QTest::keyClick(dlg->RadioButton2, Qt::Key_Left);
            QVERIFY(dlg->RadioButton1->isChecked());
            QCOMPARE(dlg->edtLl->Value(), 1.5);
            QTest::keyClick(dlg->RadioButton1, Qt::Key_Right);
            QVERIFY(dlg->RadioButton2->isChecked());
            QCOMPARE(dlg->edtLl->Value(), 2.25);
            QTest::mouseClick(dlg->BBtnOK, Qt::LeftButton);
        });
        QVERIFY(VerifySetting(Variant(QList<Variant>{7, 5})));
        QVERIFY(driver.Closed());
        QCOMPARE(h.Sent("View_SUBINTR_Item"), QStringList("<Params ID=\"7\" ztbh=\"5\" verify=\"1\" Action=\"View\"/>"));
        // No version attribute here, since these rows carry no L_VERSION column;
        // verifyNamesTheVersionShown covers the other case.
        QCOMPARE(h.Sent("Verify_SUBINTR_Item"), QStringList("<Params id=\"7\" ztbh=\"5\"/>"));
        QCOMPARE(h.boxes.Count(), 0);
    }

    void verifyCaptionNamesTheChange_data()
    {
        QTest::addColumn<int>("xgbz");
        QTest::addColumn<QString>("caption");
        // The change code of the row chooses the caption: 2 gives an addition, 4 a deletion and 1
        // the neutral text. Code 3, a modification, is covered by the test above.
        QTest::newRow("addition") << 2 << "TA申购款计息－新增复核";
        QTest::newRow("deletion") << 4 << "TA申购款计息－删除复核";
        QTest::newRow("verified row") << 1 << "TA申购款计息记录－复核";
    }
    void verifyCaptionNamesTheChange()
    {
        QFETCH(int, xgbz);
        QFETCH(QString, caption);
        EditHost h;
        // A single row leaves nothing to compare with, so the panel with the two versions stays
        // hidden.
        h.View({SettingRow(xgbz, Variant::Null(), "ALL", 1.5)});
        ModalDriver driver([&](QWidget* w) {
            TFrmSUBINTRList_Edit* dlg = Dialog(w);
            QCOMPARE(dlg->Caption(), caption);
            QCOMPARE(dlg->LabelTitle->text(), caption);
            QVERIFY(!dlg->VerifyPanel->isVisible());
            QCOMPARE(dlg->cbbXss->Text(), QString("<通用配置>"));
            QVERIFY(!dlg->dtpEnd->Checked());
            // Behind the blank display the picker holds the start date of SettingRow, 2024-01-01,
            // and not today's date.
            QCOMPARE(dlg->dtpEnd->DateTime(), EncodeDate(2024, 1, 1));
            // Cancels, so the check after the dialog closes can show that looking at a change
            // sends no approval.
            QTest::keyClick(dlg, Qt::Key_Escape);
        });
        QVERIFY(!VerifySetting(Variant(QList<Variant>{7, 5})));
        QVERIFY(h.Sent("Verify_SUBINTR_Item").isEmpty());
    }

    // A checker is never asked to approve what he was not shown: after a failed load 复核
    // stays disabled and nothing is sent. The same holds for an edit.
    void failedLoadSendsNoChange_data()
    {
        QTest::addColumn<bool>("verify");
        QTest::newRow("verify") << true;
        QTest::newRow("edit") << false;
    }
    void failedLoadSendsNoChange()
    {
        QFETCH(bool, verify);
        EditHost h;
        h.host.Fail("View_SUBINTR_Item", "该设置已被删除");
        h.boxes.Answer(IDOK);
        ModalDriver driver([&](QWidget* w) {
            TFrmSUBINTRList_Edit* dlg = Dialog(w);
            QVERIFY(dlg->isVisible());
            // The load fails before the operator can act, so the button is already disabled when
            // the driver takes over.
            QVERIFY(!dlg->BBtnOK->isEnabled());
            QTest::mouseClick(dlg->BBtnOK, Qt::LeftButton);
            // Enter presses the focused button, else the default one: never the disabled
            // 确定. With the fields closed (verify) the focus is on 取消, which Enter presses.
            const bool onCancel = dlg->focusWidget() == dlg->BBtnCancel;
            QTest::keyClick(dlg, Qt::Key_Return);
            QCoreApplication::processEvents();
            // Enter closes the dialog exactly when the focus was on 取消. If it was elsewhere, the
            // dialog must still be open, and Escape closes it next.
            QCOMPARE(dlg->isVisible(), !onCancel);
            if (!onCancel)
                QTest::keyClick(dlg, Qt::Key_Escape);
        });
        const Variant node(QList<Variant>{7, 5});
        QVERIFY(!(verify ? VerifySetting(node) : EditSetting(node)));
        QVERIFY(driver.Closed());
        // Both messages are checked in both rows, so a call of the wrong kind would be noticed
        // too.
        QVERIFY(h.Sent("Verify_SUBINTR_Item").isEmpty());
        QVERIFY(h.Sent("Edit_SUBINTR_Item").isEmpty());
        // The one box is that of the failed load; the click on the disabled button and Enter add
        // no other.
        QCOMPARE(h.boxes.Count(), 1);
        QCOMPARE(h.boxes.Last().caption, QString("获取TA申购款计息记录"));
    }

    // Verification off: no Action, no filter, verify "0" in the save; an answer with the
    // setting's version names it as the last attribute of the edit.
    void editSavesTheLoadedSetting_data()
    {
        QTest::addColumn<bool>("withVersion");
        QTest::newRow("host without versions") << false;
        QTest::newRow("host with versions") << true;
    }
    void editSavesTheLoadedSetting()
    {
        QFETCH(bool, withVersion);
        EditHost h;
        QStringList columns = kSettingColumns;
        QList<Variant> row = SettingRow(3, "2024-12-31", "D3", 1.5, "1221.04");
        // Index 5 is L_ZHLX in kSettingColumns.
        row[5] = 2; // a direct-sales account
        if (withVersion) {
            // Column and value are appended together, which keeps the row as wide as its column
            // list.
            columns << "L_VERSION:int";
            row << 12;
        }
        // With verification off the first row is the one to edit. Picking the second would put D1
        // and an empty end date into the save message.
        h.View({row, SettingRow(1, Variant::Null(), "D1", 9)}, columns);
        ModalDriver driver([&](QWidget* w) {
            TFrmSUBINTRList_Edit* dlg = Dialog(w);
            Shot(dlg, withVersion ? "edit-versioned" : "edit");
            QCOMPARE(dlg->Caption(), QString("TA申购款计息记录－编辑"));
            QVERIFY(dlg->cbZt->ReadOnly());
            QVERIFY(!dlg->VerifyPanel->isVisible());
            QCOMPARE(dlg->cbbJFKM->Text(), QString("应收利息_赎回款"));
            QCOMPARE(dlg->cbbZhlx->Text(), QString("直销账户"));
            // D3 has 直销 in its name, so loading must open the account type and also keep the
            // stored 2 instead of resetting it.
            QVERIFY(!dlg->cbbZhlx->ReadOnly());
            TypeInto(dlg->edtLl, "1.75");
            QTest::mouseClick(dlg->BBtnOK, Qt::LeftButton);
        });
        QVERIFY(EditSetting(Variant(QList<Variant>{7, 5})));
        QVERIFY(driver.Closed());
        QCOMPARE(h.Sent("View_SUBINTR_Item"), QStringList("<Params ID=\"7\" ztbh=\"5\" verify=\"0\"/>"));
        // Without a version the attribute is left out altogether; it is not sent empty.
        const QString version = withVersion ? " version=\"12\"" : "";
        // The rate goes from 1.5 to 1.75 and the other values come back as loaded, which shows
        // that an edit returns the full setting and not just the changed field.
        QCOMPARE(h.Sent("Edit_SUBINTR_Item"),
                 QStringList("<Param ID=\"7\" verify=\"0\" ztbh=\"5\" begin=\"2024-01-01\" end=\"2024-12-31\" "
                             "jgid=\"D3\" zhlx=\"2\" jfkm=\"1221.04\" dfkm=\"6011.02\" nll=\"1.75\" jxts=\"30\" "
                             "jxlx=\"1\" njxts=\"360\" VC_ZTMC=\"5_基金A\" JGMC=\"直销中心\" JXLXMC=\"申购\"" + version + " />"));
    }

    // The window the dialog was opened from decides whether verification is on; a refused
    // change that named the version is reported to the caller.
    void activeWindowTurnsVerificationOn()
    {
        EditHost h;
        QMainWindow main;
        auto* area = new QMdiArea(&main);
        main.setCentralWidget(area);
        // The area wraps the child in a sub-window; sub->widget() is the child that carries the
        // property.
        QMdiSubWindow* sub = area->addSubWindow(new TVerifyingChild);
        main.show();
        sub->show();
        area->setActiveSubWindow(sub);
        // Checks the precondition first: if the child were not the active one, the dialog would
        // open with verification off and the later failures would mislead.
        QCOMPARE(ActiveMDIChild(), sub->widget());
        QStringList columns = kSettingColumns;
        columns << "L_VERSION:int";
        QList<Variant> pending = SettingRow(3, Variant::Null(), "D1", 2);
        // Version 4 belongs to the pending row and 3 to the verified one, so the version in the
        // message tells which row was edited.
        pending << 4;
        QList<Variant> verified = SettingRow(1, Variant::Null(), "D1", 1.5);
        verified << 3;
        // The pending row comes second here and is still the one loaded, unlike the edit without
        // verification, which takes the first.
        h.View({verified, pending}, columns);
        h.host.Fail("Edit_SUBINTR_Item", "该设置已被其他操作员修改");
        h.boxes.Answer(IDOK);
        // Starts as false, so true afterwards must have been set by EditSetting.
        bool refused = false;
        ModalDriver driver([&](QWidget* w) {
            TFrmSUBINTRList_Edit* dlg = Dialog(w);
            QVERIFY(dlg->FIsVerifyEnabled);
            // The pending row is edited, the earlier one shown beside it.
            QCOMPARE(dlg->edtLl->Value(), 2.0);
            QVERIFY(dlg->VerifyPanel->isVisible());
            QVERIFY(IsRed(dlg->edtLl));
            QTest::mouseClick(dlg->BBtnOK, Qt::LeftButton);
            QCoreApplication::processEvents();
            // A refused save leaves the dialog open here too. It is then cancelled, yet the caller
            // must still learn of the refusal.
            QVERIFY(dlg->isVisible());
            QTest::keyClick(dlg, Qt::Key_Escape);
        });
        QVERIFY(!EditSetting(Variant(QList<Variant>{7, 5}), refused));
        QVERIFY(refused);
        QCOMPARE(h.Sent("View_SUBINTR_Item"), QStringList("<Params ID=\"7\" ztbh=\"5\" verify=\"1\" Action=\"Edit\"/>"));
        QCOMPARE(h.Sent("Edit_SUBINTR_Item").size(), 1);
        QVERIFY(h.Sent("Edit_SUBINTR_Item")[0].startsWith("<Param ID=\"7\" verify=\"1\" "));
        // The version comes last, after the display names.
        QVERIFY(h.Sent("Edit_SUBINTR_Item")[0].endsWith(" JXLXMC=\"申购\" version=\"4\" />"));
        QCOMPARE(h.boxes.Count(), 1);
        QCOMPARE(h.boxes.Last().caption, QString("修改TA申购款计息记录"));
        main.close();
    }

    // View mode: everything read-only, "关闭" instead of OK, and the distributor rule is off.
    void viewShowsReadOnly()
    {
        EditHost h;
        // D3 would open the account type if the distributor rule ran, which makes the read-only
        // check below meaningful.
        h.View({SettingRow(1, Variant::Null(), "D3", 1.5)});
        ModalDriver driver([&](QWidget* w) {
            TFrmSUBINTRList_Edit* dlg = Dialog(w);
            QCOMPARE(dlg->Caption(), QString("TA申购款计息记录－查看"));
            QVERIFY(!dlg->BBtnOK->isVisible());
            QCOMPARE(dlg->BBtnCancel->Caption(), QString("关闭"));
            QVERIFY(dlg->cbbZhlx->ReadOnly());
            QVERIFY(!dlg->btnjfkm->isEnabled());
            QCOMPARE(dlg->cbbXss->Text(), QString("直销中心"));
            dlg->edtLl->setFocus();
            QTest::keyClicks(dlg->edtLl, "9");
            // Focus and a typed digit leave the loaded rate as it was.
            QCOMPARE(dlg->edtLl->Value(), 1.5);
            QTest::mouseClick(dlg->BBtnCancel, Qt::LeftButton);
        });
        // Viewing reports false, since closing the dialog saves nothing.
        QVERIFY(!ViewSetting(Variant(QList<Variant>{7, 5})));
        QVERIFY(driver.Closed());
    }

    // Closed fields take no input, whatever the operator tries, and are drawn in the grey of a
    // closed field; only the buttons of the foot work.
    void closedFieldsTakeNoInput_data()
    {
        QTest::addColumn<bool>("verify");
        QTest::newRow("view") << false;
        QTest::newRow("verify") << true;
    }
    void closedFieldsTakeNoInput()
    {
        QFETCH(bool, verify);
        EditHost h;
        h.View({SettingRow(1, Variant::Null(), "D3", 1.5)});
        ModalDriver driver([&](QWidget* w) {
            TFrmSUBINTRList_Edit* dlg = Dialog(w);
            QVERIFY(dlg);
            // The expected fill is compared exactly, so a change to the colour of closed fields
            // must be made here as well.
            const QColor closed(240, 240, 240);
            for (TCustomComboBox* box : QList<TCustomComboBox*>{dlg->cbZt, dlg->cbbXss, dlg->cbbZhlx, dlg->cbbJxlx,
                                                                dlg->cbbJFKM, dlg->cbbDfkm}) {
                const QString before = box->Text();
                // Sampled before the click and the focus, so that neither can tint the field.
                QCOMPARE(FieldColor(box, false), closed);
                QTest::mouseClick(box, Qt::LeftButton);
                box->setFocus();
                // Down and End would change the choice directly, F4 would drop the list, and the
                // second Down with Return would pick from it. The keys go to the focused widget
                // because an opened list may take the focus away from the box.
                for (int key : {Qt::Key_Down, Qt::Key_End, Qt::Key_F4, Qt::Key_Down, Qt::Key_Return})
                    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box, Qt::Key(key));
                QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier);
                // An angle delta of -120 is one notch of an ordinary wheel, turned towards the
                // user; an open box would move to the next entry.
                QWheelEvent wheel(QPointF(10, 10), box->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
                                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(box, &wheel);
                // An unchanged text is not enough: the list itself must not have dropped down.
                QVERIFY2(!box->view()->isVisible(), qPrintable(box->objectName()));
                QCOMPARE(box->Text(), before);
            }
            QCOMPARE(FieldColor(dlg->dtpBegin, false), closed);
            const TDateTime begin = dlg->dtpBegin->DateTime();
            dlg->dtpBegin->Edit()->setFocus();
            QTest::keyClick(dlg->dtpBegin->Edit(), Qt::Key_Up);
            QTest::keyClicks(dlg->dtpBegin->Edit(), "2020");
            QCOMPARE(dlg->dtpBegin->DateTime(), begin);
            // Tries the check box by mouse here and by the space bar below, as the two take
            // different paths through Qt.
            ClickEndCheckBox(dlg);
            dlg->dtpEnd->CheckBox()->setFocus();
            QTest::keyClick(dlg->dtpEnd->CheckBox(), Qt::Key_Space);
            QVERIFY(!dlg->dtpEnd->Checked());
            for (TCurrencyEdit* edit : {dlg->edtTs, dlg->edtLl, dlg->edtNjxts}) {
                QCOMPARE(FieldColor(edit, true), closed);
                const double before = edit->Value();
                TypeInto(edit, "9");
                // Compares with the value read before typing, so the loop needs no knowledge of
                // what each field holds.
                QCOMPARE(edit->Value(), before);
            }
            QTest::mouseClick(dlg->btnjfkm, Qt::LeftButton);
            // The click on the subject button must neither open the picker nor end in an error
            // box.
            QCOMPARE(h.boxes.Count(), 0);
            QTest::mouseClick(dlg->BBtnCancel, Qt::LeftButton);
        });
        const Variant node(QList<Variant>{7, 5});
        QVERIFY(!(verify ? VerifySetting(node) : ViewSetting(node)));
        QVERIFY(driver.Closed());
        QVERIFY(h.Sent("Verify_SUBINTR_Item").isEmpty());
    }

    // Tab goes through the fields in reading order, past the closed ones (the account type
    // until a direct-sales distributor is chosen, the book while editing) and past the subject
    // buttons, then to the foot's buttons and round again.
    void tabFollowsReadingOrder_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::newRow("add") << false;
        QTest::newRow("edit") << true;
    }
    void tabFollowsReadingOrder()
    {
        QFETCH(bool, edit);
        EditHost h;
        h.View({SettingRow(1, Variant::Null(), "D1", 1.5)});
        QStringList seen;
        ModalDriver driver([&](QWidget* w) {
            TFrmSUBINTRList_Edit* dlg = Dialog(w);
            QVERIFY(dlg);
            (edit ? static_cast<QWidget*>(dlg->cbbXss) : dlg->cbZt)->setFocus();
            // 13 stops are the 12 of an addition plus the return to the first. An edit has 11 and
            // the return, so its last stop is surplus and is cut off before the comparison.
            for (int i = 0; i < 13; ++i) {
                // Recorded before Tab is pressed, so the list begins with the field that received
                // the focus above.
                seen << FieldOf(QApplication::focusWidget(), dlg);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            }
            QTest::keyClick(dlg, Qt::Key_Escape);
        });
        Variant node;
        QVERIFY(!(edit ? EditSetting(Variant(QList<Variant>{7, 5})) : AddSetting("5", node)));
        QVERIFY(driver.Closed());
        // cbbZhlx is missing from the list because neither the general entry nor D1 opens the
        // account type.
        QStringList expected{"cbZt", "cbbXss", "dtpBegin", "dtpEnd", "cbbJxlx", "edtTs", "cbbJFKM",
                             "cbbDfkm", "edtLl", "edtNjxts", "BBtnOK", "BBtnCancel"};
        if (edit)
            expected.removeFirst();
        // The first field again at the end: the chain must close into a ring.
        expected << expected.first();
        QCOMPARE(seen.mid(0, expected.size()), expected);
    }

    // 复核 names the version of the pending row the checker was shown, also while he looks at
    // the earlier one.
    void verifyNamesTheVersionShown()
    {
        EditHost h;
        QStringList columns = kSettingColumns;
        columns << "L_VERSION:int";
        QList<Variant> verified = SettingRow(1, Variant::Null(), "D1", 1.5);
        verified << 3;
        QList<Variant> pending = SettingRow(3, Variant::Null(), "D1", 2);
        pending << 4;
        h.View({verified, pending}, columns);
        ModalDriver driver([&](QWidget* w) {
            TFrmSUBINTRList_Edit* dlg = Dialog(w);
            QVERIFY(dlg);
            // Shows the earlier row with version 3 at the moment of approval, while the message
            // must still name version 4.
            QTest::mouseClick(dlg->RadioButton1, Qt::LeftButton);
            QCOMPARE(dlg->edtLl->Value(), 1.5);
            QTest::mouseClick(dlg->BBtnOK, Qt::LeftButton);
        });
        QVERIFY(VerifySetting(Variant(QList<Variant>{7, 5})));
        QVERIFY(driver.Closed());
        QCOMPARE(h.Sent("Verify_SUBINTR_Item"), QStringList("<Params id=\"7\" ztbh=\"5\" version=\"4\"/>"));
    }

    // The form as described: two columns of 200-pixel boxes, and every caption, item and button
    // text fits its box in the form's font.
    void layoutAndTextsFit()
    {
        EditHost h;
        TFrmSUBINTRList_Edit dlg;
        // Set before showing, so that the dialog is measured as it looks while verifying.
        dlg.SetMode(TFrmSUBINTRList_Edit::emVerify);
        // Needed before the label loop: children of a hidden window report isVisible() as false,
        // and the loop would then skip the labels without testing one.
        dlg.show();
        QCOMPARE(dlg.size(), QSize(649, 315));
        QCOMPARE(dlg.font().pixelSize(), 13);
        QCOMPARE(dlg.PanelHead->height(), 27);
        // The left boxes span 96 to 296 and the right ones 416 to 616, inside a width of 649.
        QCOMPARE(dlg.cbZt->geometry(), QRect(96, 48, 200, 20));
        QCOMPARE(dlg.edtNjxts->geometry(), QRect(416, 224, 200, 20));
        QCOMPARE(dlg.BBtnOK->x(), 445);
        QCOMPARE(dlg.BBtnCancel->x(), 537);
        QVERIFY(dlg.Bevel2->geometry().bottom() < dlg.PanelFoot->y());
        // Captions as tall as a line of the font: the alias draws 宋体 with taller glyphs than
        // the original face, and a shorter label cuts their lower strokes off.
        for (TLabel* label : dlg.findChildren<TLabel*>()) {
            // Empty labels have nothing to cut off, and hidden ones are not seen in this mode.
            if (label->text().isEmpty() || !label->isVisible())
                continue;
            QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
                     qPrintable(label->objectName() + ": " + label->text()));
            QVERIFY2(label->fontMetrics().height() <= label->height(),
                     qPrintable(label->objectName() + ": " + label->text()));
        }
        for (TCustomComboBox* box : dlg.findChildren<TCustomComboBox*>())
            for (int i = 0; i < box->Items().Count(); ++i)
                QVERIFY2(box->TextWidth(box->Items()[i]) <= box->width() - 24,
                         qPrintable(box->objectName() + ": " + box->Items()[i]));
        for (TRadioButton* r : dlg.findChildren<TRadioButton*>())
            QVERIFY2(r->sizeHint().width() <= r->width() && r->fontMetrics().height() <= r->height(),
                     qPrintable(r->objectName()));
        for (TButton* b : {static_cast<TButton*>(dlg.BBtnOK), static_cast<TButton*>(dlg.BBtnCancel)})
            QVERIFY2(b->sizeHint().width() <= b->width(), qPrintable(b->objectName()));
        // -1 means not found: the subject button is not a tab stop, in line with
        // tabFollowsReadingOrder.
        QCOMPARE(TabChain(&dlg).indexOf(dlg.btnjfkm), -1);
        dlg.close();
    }

    // The subject button asks the host's subject picker of the book; the chosen subject lands
    // in the box beside the button.
    void subjectButtonUsesThePicker()
    {
        EditHost h;
        Variant node;
        QString picked;
        ModalDriver driver([&](QWidget* w) {
            TFrmSUBINTRList_Edit* dlg = Dialog(w);
            // A second driver nested in the first. It is armed before the click, because the click
            // does not return until the picker has closed.
            ModalDriver picker([&](QWidget* p) {
                auto* search = p->findChild<QLineEdit*>("edtSearch");
                QVERIFY(search);
                // Searches by code; the box is then read by value, which is the code as well,
                // while its text would be the subject's name.
                QTest::keyClicks(search, "1221.04");
                QTest::mouseClick(p->findChild<QPushButton*>("btnOK"), Qt::LeftButton);
            });
            QTest::mouseClick(dlg->btnjfkm, Qt::LeftButton);
            QVERIFY(picker.Closed());
            // Stored outside the lambda, since the dialog is cancelled next and the choice would
            // be gone with it.
            picked = dlg->cbbJFKM->Value();
            QTest::keyClick(dlg, Qt::Key_Escape);
        });
        QVERIFY(!AddSetting("5", node));
        QCOMPARE(picked, QString("1221.04"));
    }

    // A picker that fails tells why under "调用dll"; without the picker library the button
    // does nothing. The subject box keeps its choice either way.
    void subjectPickerFailures()
    {
        EditHost h;
        Variant node;
        QTemporaryDir empty;
        // One answer is enough: of the two clicks below, the first alone raises a box.
        h.boxes.Answer(IDOK);
        // -1 cannot be a count, so a driver that did not run is told apart from one that saw no
        // box.
        int boxesAfterFailure = -1, boxesWithoutLibrary = -1;
        ModalDriver driver([&](QWidget* w) {
            TFrmSUBINTRList_Edit* dlg = Dialog(w);
            QTest::mouseClick(dlg->btndfkm, Qt::LeftButton);
            boxesAfterFailure = h.boxes.Count();
            // Points the library lookup at an empty directory, so the same button now finds no
            // picker.
            SetHostLibraryDir(empty.path());
            QTest::mouseClick(dlg->btndfkm, Qt::LeftButton);
            SetHostLibraryDir(QString());
            boxesWithoutLibrary = h.boxes.Count();
            // The book has no subjects and nothing was chosen before, so the box must still have
            // no selection after both clicks.
            QCOMPARE(dlg->cbbDfkm->ItemIndex(), -1);
            QTest::keyClick(dlg, Qt::Key_Escape);
        });
        // Book 7 is used because the picker fails for it, having no subjects to offer.
        QVERIFY(!AddSetting("7", node));
        QCOMPARE(boxesAfterFailure, 1);
        QCOMPARE(h.boxes.Last().caption, QString("调用dll"));
        QCOMPARE(h.boxes.Last().flags, 48);
        // Still 1: the click without the library added no box of its own.
        QCOMPARE(boxesWithoutLibrary, 1);
    }
};

// Provides the program's entry point for this class. The generated moc code is included after it
// because the Q_OBJECT classes are defined in a .cpp file, and it needs their full definitions
// above it.
KV_TEST_MAIN(tst_subintr_edit)
#include "tst_subintr_edit.moc"
