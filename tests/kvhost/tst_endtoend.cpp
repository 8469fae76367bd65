// The whole product as an operator meets it: the real plug-in loaded with dlopen, the real main
// window, the real service on a temporary database, driven with clicks and keys. Makers add
// and change settings, checkers verify them, the state rules enable the buttons, batches stop at
// the first refusal, the export holds what the list shows, and the host's own entry points (the
// embedded list, verification by key) behave like the settings window.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <dlfcn.h>
#include <memory>
#include <pugixml.hpp>

#include "Keys.h"
#include "ActnList.h"
#include "ControlKinds.h"
#include "DBGridEh.h"
#include "Dialogs.h"
#include "Dllinterface.h"
#include "HostFixture.h"
#include "DateUtils.h"
#include "HostListPanel.h"
#include "HostMainWindow.h"
#include "InterestSettings.h"
#include "ModalDriver.h"
#include "MsgBoxResponder.h"
#include "PluginModule.h"
#include "RepExportExcel.h"
#include "ServiceMonitor.h"
#include "SharedColours.h"
#include "TestMain.h"
#include "VerificationInbox.h"
#include "VerifyInboxWindow.h"
#include <QPushButton>
#include "DemoSeed.h"
#include "kvPubUtils.h"
#include "kvSUBINTR.h"
#include "kvSUBINTRList.h"
#include "kvSUBINTRList_Edit.h"
#include "kvSUBINTRSet.h"

namespace {

enum Operator { kMaker = 1, kChecker = 2, kSupervisor = 3, kViewer = 4 };

// Chooses the item with that text by keys: Home, then Down until it is shown.
bool ChooseByKeys(QComboBox* box, const QString& text)
{
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i <= box->count(); ++i) {
        if (box->currentText() == text)
            return true;
        QTest::keyClick(box, Qt::Key_Down);
    }
    return box->currentText() == text;
}

TFrmSUBINTRList_Edit* EditDialog(QWidget* w)
{
    auto* dlg = qobject_cast<TFrmSUBINTRList_Edit*>(w);
    if (dlg && !QTest::qWaitForWindowActive(dlg))
        qWarning("the dialog did not become active");
    return dlg;
}

// One operator's session: the host's service, its main window and the plug-in's window.
class Session {
public:
    Session(HostFixture& f, PluginModule& plugin, int user) : m_f(f), m_monitor(f.Service())
    {
        f.Service().SetCurrentUser(user);
        RegisterHostServices(&m_monitor);
        window = std::make_unique<HostMainWindow>(f.Service(), plugin);
        m_monitor.OnChanged = [this](const QString&) { window->UpdateInbox(); };
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    ~Session()
    {
        m_monitor.OnChanged = nullptr;
        if (window)
            window->MdiArea()->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window.reset();
        RegisterHostServices(nullptr);
    }

    // Opens the settings window (Ctrl+1) and chooses the book by keys.
    TFrmSUBINTRSet* Open(const QString& bookName = "基金五号")
    {
        QTest::keyClick(window.get(), Qt::Key_1, Qt::ControlModifier);
        auto* set = qobject_cast<TFrmSUBINTRSet*>(window->ActiveMDIChild());
        if (!set)
            return nullptr;
        if (!bookName.isEmpty() && !ChooseByKeys(set->cbztbh, bookName))
            return nullptr;
        ApplicationIdle();
        return set;
    }
    static TFramSUBINTRList* List(TFrmSUBINTRSet* set)
    {
        return qobject_cast<TFramSUBINTRList*>(set->CurrentFrame());
    }

    std::unique_ptr<HostMainWindow> window;

private:
    HostFixture& m_f;
    ServiceMonitor m_monitor;
};

// The row of the list showing setting id, -1 when it is not listed.
int RowOf(TFramSUBINTRList* list, int id)
{
    TADODataSet* ds = list->ADODataSet1;
    for (int pos = 0; pos < ds->RecordCount(); ++pos)
        if (ds->Recordset()->ValueAt(pos, ds->Recordset()->FieldIndex("L_ID")).ToInt() == id)
            return pos;
    return -1;
}

int ListedState(TFramSUBINTRList* list, int id)
{
    const int pos = RowOf(list, id);
    const RecordsetPtr rs = list->ADODataSet1->Recordset();
    return pos < 0 ? -1 : rs->ValueAt(pos, rs->FieldIndex("state")).ToInt();
}

// Clicks the grid on the row showing setting id (with modifiers for Ctrl-clicks).
bool ClickRow(TFramSUBINTRList* list, int id, Qt::KeyboardModifiers modifiers = {})
{
    const int pos = RowOf(list, id);
    if (pos < 0)
        return false;
    TDBGridEh* grid = list->DBGridEh1;
    // A column clear of the frozen ones and of the selection box, in view without scrolling.
    const QModelIndex cell = grid->model()->index(pos, qMin(5, grid->model()->columnCount() - 1));
    static_cast<QAbstractItemView*>(grid)->scrollTo(cell);
    const QPoint at = grid->visualRect(cell).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, at);
    ApplicationIdle();
    return list->ADODataSet1->RecNo() == pos + 1;
}

void Click(TToolButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

class tst_EndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void entryPointsAreExported();
    void makerAddsCheckerVerifies();
    void modificationShowsRedFieldsToTheChecker();
    void batchDeleteStopsAtTheRefusal();
    void exportHoldsWhatTheListShows();
    void stateRules_data();
    void stateRules();
    void modeThreeHidesVerification();
    void bookPresetMessage();
    void dbsxCancelledReturnsFalse();
    void twoEmbeddedListsSideBySide();
    void demoScreenshot();

private:
    std::unique_ptr<SharedColours> m_colours;
    std::unique_ptr<PluginModule> m_plugin;
};

void tst_EndToEnd::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // The host's block exists before the plug-in is loaded, as in kvhost.
    GridColours colours;
    colours.unverified = 0x000000FF;
    m_colours = std::make_unique<SharedColours>(colours);
    QVERIFY2(m_colours->Ok(), qPrintable(m_colours->Error()));
    m_plugin = std::make_unique<PluginModule>();
    QVERIFY2(m_plugin->Load(), qPrintable(m_plugin->Error()));
    // Loading opened the host's block: the lists paint pending rows in the host's red.
    TColor red = 0;
    QVERIFY(ReadSharedColor(ShmUnverifiedColor, red));
    QCOMPARE(red, TColor(0x000000FF));
}

void tst_EndToEnd::cleanup()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY2(QApplication::topLevelWidgets().isEmpty() ||
                 std::none_of(QApplication::topLevelWidgets().begin(), QApplication::topLevelWidgets().end(),
                              [](QWidget* w) { return w->isVisible(); }),
             "a window was left open");
}

void tst_EndToEnd::entryPointsAreExported()
{
    // What nm -D shows: the three entry points under their plain names.
    for (const char* name : {"Show_SUBINTR", "SHOW_SUBINTRSZ", "dbsx"})
        QVERIFY2(m_plugin->Resolve(name), name);
    int result = 42;
    auto show = reinterpret_cast<ShowSUBINTRFunc>(m_plugin->Resolve("Show_SUBINTR"));
    RegisterHostServices(nullptr);
    MsgBoxResponder boxes;
    boxes.SetDefaultAnswer(IDOK);
    QWidget* window = show(QString(), 0, &result);
    QCOMPARE(boxes.Count(), 1); // the parameter could not be read
    QCOMPARE(boxes.Last().caption, QString("获取参数"));
    QCOMPARE(result, 0);
    QVERIFY(window && !window->isVisible());
    auto* module = qobject_cast<IModuleWindow*>(window);
    QVERIFY(module);
    QCOMPARE(module->GetModuleObject(), nullptr);
    // Without a host the mode cannot be read: no verification, as a failed read leaves it.
    QCOMPARE(window->property("IsVerifyEnabled").toBool(), false);
    delete window;
    std::unique_ptr<QWidget> second(show(QString(), 0, nullptr)); // no result asked for
    QVERIFY(second);
}

void tst_EndToEnd::makerAddsCheckerVerifies()
{
    HostFixture f(2);
    int id = 0;
    {
        // The supervisor may verify, but not what he made himself.
        Session s(f, *m_plugin, kSupervisor);
        TFrmSUBINTRSet* set = s.Open();
        QVERIFY(set);
        TFramSUBINTRList* list = Session::List(set);
        QVERIFY(list);
        QCOMPARE(list->ADODataSet1->RecordCount(), 0);
        QVERIFY(set->btnAdd->Enabled());
        ModalDriver driver([](QWidget* w) {
            TFrmSUBINTRList_Edit* dlg = EditDialog(w);
            QVERIFY(dlg);
            QVERIFY(ChooseByKeys(dlg->cbbXss, "甲银行"));
            TypeInto(dlg->edtTs, "1");
            QVERIFY(ChooseByKeys(dlg->cbbJFKM, "应收利息_申购款"));
            QVERIFY(ChooseByKeys(dlg->cbbDfkm, "利息收入_申购款"));
            TypeInto(dlg->edtLl, "1.5");
            TypeInto(dlg->edtNjxts, "360");
            QTest::mouseClick(dlg->BBtnOK, Qt::LeftButton);
        });
        Click(set->btnAdd);
        QVERIFY(driver.Acted());
        QVERIFY(driver.Closed());
        QCOMPARE(list->ADODataSet1->RecordCount(), 1);
        id = list->ADODataSet1->FieldByName("L_ID")->Value().ToInt();
        QCOMPARE(ListedState(list, id), int(StateAdded));
        QCOMPARE(f.State(id), int(StateAdded));
        ApplicationIdle();
        QVERIFY(set->btnVerify->Visible());
        QVERIFY2(!set->btnVerify->Enabled(), "the maker must not verify his own change in mode 2");
        QVERIFY(set->btnUndo->Enabled());
        QCOMPARE(s.window->InboxCount(), 0);
        // A forged message is refused by the service, whatever the window shows.
        Variant result;
        QString error;
        QVERIFY(BussinessMethod(QString("Verify_SUBINTR_Item"), HostFixture::Key("Params", id, 5), result, error) < 0);
        QVERIFY2(error.contains("最后修改人"), qPrintable(error));
        QCOMPARE(f.State(id), int(StateAdded));
    }
    {
        Session s(f, *m_plugin, kChecker);
        QCOMPARE(s.window->InboxCount(), 1);
        TFrmSUBINTRSet* set = s.Open();
        QVERIFY(set);
        TFramSUBINTRList* list = Session::List(set);
        QVERIFY(ClickRow(list, id));
        QVERIFY(set->btnVerify->Enabled());
        QVERIFY(!set->btnAdd->Enabled()); // no maintain right
        ModalDriver driver([](QWidget* w) {
            TFrmSUBINTRList_Edit* dlg = EditDialog(w);
            QVERIFY(dlg);
            QCOMPARE(dlg->BBtnOK->Caption(), QString("复核"));
            QTest::mouseClick(dlg->BBtnOK, Qt::LeftButton);
        });
        Click(set->btnVerify);
        QVERIFY(driver.Acted());
        QVERIFY(driver.Closed());
        QCOMPARE(f.State(id), int(StateVerified));
        QCOMPARE(ListedState(list, id), int(StateVerified));
        QTRY_COMPARE(s.window->InboxCount(), 0);
    }
}

void tst_EndToEnd::modificationShowsRedFieldsToTheChecker()
{
    HostFixture f(2);
    const int id = f.AddSetting(kMaker, {{"nll", "1.5"}});
    QVERIFY(f.Call(kChecker, "Verify_SUBINTR_Item", HostFixture::Key("Params", id, 5)).ok());
    {
        Session s(f, *m_plugin, kMaker);
        TFrmSUBINTRSet* set = s.Open();
        TFramSUBINTRList* list = Session::List(set);
        QVERIFY(ClickRow(list, id));
        QVERIFY(set->btnEdit->Enabled());
        ModalDriver driver([](QWidget* w) {
            TFrmSUBINTRList_Edit* dlg = EditDialog(w);
            QVERIFY(dlg);
            TypeInto(dlg->edtLl, "2.25");
            QTest::mouseClick(dlg->BBtnOK, Qt::LeftButton);
        });
        Click(set->btnEdit);
        QVERIFY(driver.Closed());
        QCOMPARE(f.State(id), int(StateModified));
        QCOMPARE(ListedState(list, id), int(StateModified));
    }
    {
        Session s(f, *m_plugin, kChecker);
        TFrmSUBINTRSet* set = s.Open();
        TFramSUBINTRList* list = Session::List(set);
        QVERIFY(ClickRow(list, id));
        bool sawRed = false, sawBlack = false;
        ModalDriver driver([&](QWidget* w) {
            TFrmSUBINTRList_Edit* dlg = EditDialog(w);
            QVERIFY(dlg);
            QCOMPARE(dlg->edtLl->text().toDouble(), 2.25);
            sawRed = FontColor(dlg->edtLl) == clRed;
            sawBlack = FontColor(dlg->edtNjxts) != clRed;
            QTest::keyClick(dlg, Qt::Key_Escape);
        });
        Click(set->btnVerify);
        QVERIFY(driver.Closed());
        QVERIFY2(sawRed, "the changed rate is marked red");
        QVERIFY2(sawBlack, "unchanged fields stay black");
        QCOMPARE(f.State(id), int(StateModified));
    }
}

void tst_EndToEnd::batchDeleteStopsAtTheRefusal()
{
    HostFixture f(2);
    QList<int> ids;
    for (const char* d : {"D1", "D2", "ALL"}) {
        ids << f.AddSetting(kSupervisor, {{"jgid", d}});
        QVERIFY(f.Call(kChecker, "Verify_SUBINTR_Item", HostFixture::Key("Params", ids.last(), 5)).ok());
    }
    Session s(f, *m_plugin, kMaker);
    TFrmSUBINTRSet* set = s.Open();
    TFramSUBINTRList* list = Session::List(set);
    list->SetMultiSelect(true);
    QVERIFY(ClickRow(list, ids[0]));
    QVERIFY(ClickRow(list, ids[1], Qt::ControlModifier));
    QVERIFY(ClickRow(list, ids[2], Qt::ControlModifier));
    QCOMPARE(list->SelectedList->Count(), 3);
    QVERIFY(set->btnDel->Enabled());
    QVERIFY2(!set->btnEdit->Enabled(), "edit acts on one setting only");
    // Meanwhile the supervisor changes the second one: the service refuses its deletion.
    QVERIFY(f.Call(kSupervisor, "Edit_SUBINTR_Item",
                   HostFixture::SaveMessage(ids[1], true, {{"jgid", "D2"}, {"nll", "2"}})).ok());
    f.Service().SetCurrentUser(kMaker);
    MsgBoxResponder boxes;
    boxes.Answer(IDOK).Answer(IDOK);
    Click(set->btnDel);
    QCOMPARE(boxes.Count(), 2);
    QCOMPARE(boxes.Boxes()[0].text, QString("当前选择的记录有3条可删除，请确认是否批量删除？"));
    QCOMPARE(boxes.Boxes()[1].caption, QString("删除TA申购款计息条目"));
    QCOMPARE(f.State(ids[0]), int(StateDeleted));
    QCOMPARE(f.State(ids[1]), int(StateModified));
    QCOMPARE(f.State(ids[2]), int(StateVerified)); // the batch stopped before it
    // Refreshed: the list shows what the service holds.
    QCOMPARE(ListedState(list, ids[0]), int(StateDeleted));
    QCOMPARE(ListedState(list, ids[1]), int(StateModified));
    QCOMPARE(ListedState(list, ids[2]), int(StateVerified));
}

void tst_EndToEnd::exportHoldsWhatTheListShows()
{
    HostFixture f(1);
    f.AddSetting(kMaker, {{"jgid", "D1"}, {"nll", "1.25"}});
    f.AddSetting(kMaker, {{"jgid", "ALL"}, {"nll", "2.5"}, {"jxlx", "2"}});
    Session s(f, *m_plugin, kChecker);
    TFrmSUBINTRSet* set = s.Open();
    TFramSUBINTRList* list = Session::List(set);
    QCOMPARE(list->ADODataSet1->RecordCount(), 2);
    QVERIFY(set->btnExcel->Enabled());
    QCOMPARE(set->btnExcel->Action(), list->actExcel);
    QTemporaryDir dir;
    const QString file = dir.filePath("list.xlsx");
    // The operator presses 导出 and answers the save dialog with a file of the temporary folder.
    QString proposed;
    const TSaveDialogHook previous = SetSaveDialogHook([&](TSaveDialog& d) {
        proposed = d.FileName;
        d.FileName = file;
        return true;
    });
    MsgBoxResponder boxes;
    boxes.SetDefaultAnswer(IDOK);
    Click(set->btnExcel);
    SetSaveDialogHook(previous);
    QVERIFY2(QFile::exists(file), qPrintable(boxes.Count() ? boxes.Last().text : QString("no file")));
    QVERIFY2(proposed.contains("TA申购款计息_5_基金五号_["), qPrintable(proposed));

    // The workbook read back: every shown cell as the grid shows it, row by row.
    QProcess unzip;
    unzip.setWorkingDirectory(dir.path());
    unzip.start("unzip", {"-o", "-q", file});
    QVERIFY(unzip.waitForFinished(30000) && unzip.exitCode() == 0);
    pugi::xml_document shared, sheet;
    QVERIFY(sheet.load_file(QFile::encodeName(dir.filePath("xl/worksheets/sheet1.xml")).constData()));
    shared.load_file(QFile::encodeName(dir.filePath("xl/sharedStrings.xml")).constData());
    QStringList strings;
    for (pugi::xml_node si : shared.child("sst").children("si")) {
        QString t;
        for (const pugi::xpath_node& n : si.select_nodes(".//t"))
            t += QString::fromUtf8(n.node().text().get());
        strings << t;
    }
    QList<QStringList> cells;
    for (pugi::xml_node row : sheet.child("worksheet").child("sheetData").children("row")) {
        QStringList values;
        for (pugi::xml_node c : row.children("c")) {
            // Empty cells are not written: the reference ("C3") gives the column.
            int column = 0;
            for (const char* p = c.attribute("r").value(); *p >= 'A' && *p <= 'Z'; ++p)
                column = column * 26 + (*p - 'A' + 1);
            while (values.size() < column - 1)
                values << QString();
            const QString type = QString::fromLatin1(c.attribute("t").value());
            const QString v = QString::fromUtf8(c.child("v").text().get());
            values << (type == "s"           ? strings.value(v.toInt())
                       : type == "inlineStr" ? QString::fromUtf8(c.child("is").child("t").text().get())
                                             : v);
        }
        cells << values;
    }
    TDBGridEh* grid = list->DBGridEh1;
    TADODataSet* ds = list->ADODataSet1;
    // Find the title row: the row holding the visible columns' titles.
    QStringList titles;
    for (int c = 0; c < grid->Columns()->Count(); ++c)
        if (grid->Columns()->Items(c)->Visible())
            titles << grid->Columns()->Items(c)->Title()->Caption();
    int titleRow = -1;
    for (int r = 0; r < cells.size(); ++r)
        if (cells[r] == titles)
            titleRow = r;
    QVERIFY2(titleRow >= 0, qPrintable(titles.join(",")));
    QCOMPARE(cells.size() - titleRow - 1, ds->RecordCount());
    ds->First();
    for (int r = 0; r < ds->RecordCount(); ++r, ds->Next()) {
        int col = 0;
        for (int c = 0; c < grid->Columns()->Count(); ++c) {
            TColumnEh* column = grid->Columns()->Items(c);
            if (!column->Visible())
                continue;
            const QString shown = grid->CellDisplayText(column, r + 1);
            const QString written = cells[titleRow + 1 + r].value(col++);
            bool numeric = false;
            const double n = written.toDouble(&numeric);
            // Numbers and dates are written as values: compare them as values.
            if (numeric && !shown.isEmpty() && shown.toDouble() == n)
                continue;
            if (numeric && QDate::fromString(shown, "yyyy-MM-dd").isValid()) {
                QCOMPARE(QDate(1899, 12, 30).addDays(qint64(n)), QDate::fromString(shown, "yyyy-MM-dd"));
                continue;
            }
            QCOMPARE(written, shown);
        }
    }
}

void tst_EndToEnd::stateRules_data()
{
    // One setting of the chosen book in the given state, last modified by `maker`; the operator
    // looking at it; which of 编辑 删除 复核 撤回 are enabled for him.
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("maker");
    QTest::addColumn<QString>("enabled"); // letters: e edit, d delete, v verify, u undo
    for (int mode : {1, 2}) {
        const char* m = mode == 1 ? "mode 1" : "mode 2";
        auto row = [&](const char* what, int op, int state, int maker, const char* enabled) {
            QTest::newRow(qPrintable(QString("%1: %2").arg(m, what))) << mode << op << state << maker << QString(enabled);
        };
        row("verified, supervisor", kSupervisor, 1, kMaker, "ed");
        row("modified by another, supervisor", kSupervisor, 3, kMaker, "ev");
        row("modified by himself, supervisor", kSupervisor, 3, kSupervisor, mode == 1 ? "evu" : "eu");
        row("deletion request by himself", kSupervisor, 4, kSupervisor, mode == 1 ? "vu" : "u");
        row("deletion request by another", kSupervisor, 4, kMaker, "v");
        row("voided", kSupervisor, 5, kSupervisor, "");
        row("new by another, checker", kChecker, 2, kMaker, "v");
        row("unverified by another, maker", kMaker, 0, kSupervisor, "e");
        row("new by himself, maker", kMaker, 2, kMaker, "eu");
        row("verified, viewer", kViewer, 1, kMaker, "");
    }
    // Without verification only the rights bits count, whatever the state.
    auto off = [](const char* what, int op, int state, int maker, const char* enabled) {
        QTest::newRow(qPrintable(QString("mode 3: %1").arg(what))) << 3 << op << state << maker << QString(enabled);
    };
    off("modified, maker", kMaker, 3, kSupervisor, "ed");
    off("deletion request, supervisor", kSupervisor, 4, kSupervisor, "ed");
    off("voided, maker", kMaker, 5, kMaker, "ed");
    off("new, checker", kChecker, 2, kMaker, "");
    off("verified, viewer", kViewer, 1, kMaker, "");
}

void tst_EndToEnd::stateRules()
{
    QFETCH(int, mode);
    QFETCH(int, op);
    QFETCH(int, state);
    QFETCH(int, maker);
    QFETCH(QString, enabled);
    HostFixture f(mode);
    const int id = f.AddSetting(kSupervisor);
    QVERIFY(id > 0);
    f.Service().Database().Run("UPDATE subintr SET l_state = ?, vc_llr = ? WHERE l_id = ?",
                               {state, QString::number(maker), id});
    Session s(f, *m_plugin, op);
    TFrmSUBINTRSet* set = s.Open();
    QVERIFY(set);
    TFramSUBINTRList* list = Session::List(set);
    QVERIFY(ClickRow(list, id));
    QCOMPARE(set->btnEdit->Enabled(), enabled.contains('e'));
    QCOMPARE(set->btnDel->Enabled(), enabled.contains('d'));
    QCOMPARE(set->btnVerify->Enabled(), enabled.contains('v'));
    QCOMPARE(set->btnUndo->Enabled(), enabled.contains('u'));
    QCOMPARE(set->Label12->isVisible(), mode == 2);
    QCOMPARE(set->btnVerify->Visible(), mode != 3);
    // With the same setting selected among others, the rules judge each selected row.
    list->SetMultiSelect(true);
    ApplicationIdle();
    Variant selects;
    set->FrameSelectAction(list, selects, "undo");
    QCOMPARE(!selects.IsNullOrEmpty(), enabled.contains('u'));
}

void tst_EndToEnd::modeThreeHidesVerification()
{
    HostFixture f(3);
    const int id = f.AddSetting(kMaker);
    f.Service().Database().Run("UPDATE subintr SET l_state = 3 WHERE l_id = ?", {id});
    Session s(f, *m_plugin, kMaker);
    TFrmSUBINTRSet* set = s.Open();
    QVERIFY(!set->IsVerifyEnabled());
    QVERIFY(!set->btnVerify->Visible());
    QVERIFY(!set->btnUndo->Visible());
    QVERIFY(!set->btn3->Visible());
    QVERIFY(!set->tbHint->isVisible());
    TFramSUBINTRList* list = Session::List(set);
    QVERIFY(ClickRow(list, id));
    // Without verification only the rights count, whatever the state.
    QVERIFY(set->btnEdit->Enabled());
    QVERIFY(set->btnDel->Enabled());
    QString params;
    QVERIFY(set->GetListParams(params));
    QVERIFY2(params.contains("verify=\"0\""), qPrintable(params));
}

void tst_EndToEnd::bookPresetMessage()
{
    HostFixture f(2);
    Session s(f, *m_plugin, kSupervisor);
    TFrmSUBINTRSet* set = s.Open(QString());
    QVERIFY(set);
    QCOMPARE(set->cbztbh->Value(), QString());
    QString params;
    QVERIFY(!set->GetListParams(params)); // no book: nothing to load
    QVERIFY(!set->btnAdd->Enabled());
    QVERIFY(QMetaObject::invokeMethod(set, "WMSelectBook", Q_ARG(qintptr, 1), Q_ARG(qintptr, 6)));
    QCOMPARE(set->cbztbh->Value(), QString());
    QVERIFY(QMetaObject::invokeMethod(set, "WMSelectBook", Q_ARG(qintptr, 9999), Q_ARG(qintptr, 6)));
    QCOMPARE(set->cbztbh->Value(), QString("6"));
    set->dtpDate->SetDateTime(EncodeDate(2024, 1, 5));
    params.clear();
    QVERIFY(set->GetListParams(params));
    QCOMPARE(params, QString("<param ztbh=\"6\" date=\"20240105\" verify=\"1\"/>"));
    // A query the list began keeps what it holds; book, date and flag are set on it.
    params = "<param a=\"x\" verify=\"9\"/>";
    QVERIFY(set->GetListParams(params));
    QCOMPARE(params, QString("<param a=\"x\" verify=\"1\" ztbh=\"6\" date=\"20240105\"/>"));
    // Opened again, the window rebuilds its tree and shows a fresh list on the same book.
    QPointer<QWidget> before = set->CurrentFrame();
    QVERIFY(s.window->OpenSettingsWindow());
    QCOMPARE(s.window->MdiArea()->subWindowList().size(), 1);
    QVERIFY(set->CurrentFrame() && set->CurrentFrame() != before);
    QCOMPARE(Session::List(set)->ADODataSet1->RecordCount(), 0); // book 6 holds nothing
    QTRY_VERIFY(!before); // the new list took the old one's place
    QCOMPARE(set->findChildren<TFramSUBINTRList*>().size(), 1);
    QCOMPARE(set->tvYwlb->NodeCount(), 1);

    // Categories under folders: a folder is never selected, the tree never collapses.
    set->AddCategory(" 申购款|利息 ", "另一类", 2, &CreateSUBINTRListFrame);
    set->AddCategory("申购款", "第三类", 3, &CreateSUBINTRListFrame);
    QCOMPARE(set->tvYwlb->TopCount(), 2);
    TTreeNode* folder = set->tvYwlb->TopItem(1);
    QCOMPARE(folder->Text(), QString("申购款"));
    QCOMPARE(folder->Count(), 2); // the folder "利息" found again, "第三类" beside it
    QCOMPARE(folder->Item(0)->Text(), QString("利息"));
    QCOMPARE(folder->Item(0)->Item(0)->Text(), QString("另一类"));
    set->tvYwlb->FullExpand();
    QVERIFY(!set->tvYwlb->SetSelected(folder));
    QVERIFY(!set->tvYwlb->Collapse(folder));
    QVERIFY(folder->isExpanded());

    // 关闭 closes the window and its place in the host.
    QPointer<TFrmSUBINTRSet> closing = set;
    Click(set->btnClose);
    QTRY_VERIFY(s.window->MdiArea()->subWindowList().isEmpty());
    QTRY_VERIFY(!closing);
}

void tst_EndToEnd::dbsxCancelledReturnsFalse()
{
    HostFixture f(2);
    const int id = f.AddSetting(kMaker);
    Session s(f, *m_plugin, kChecker);
    auto dbsx = reinterpret_cast<DbsxFunc>(m_plugin->Resolve("dbsx"));
    QVERIFY(dbsx);
    {
        ModalDriver driver([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
        QVERIFY(!dbsx(0, VarArrayOf({Variant(id), Variant(5)}), 0, 0));
        QVERIFY(driver.Closed());
        QCOMPARE(f.State(id), int(StateAdded));
    }
    // From the host's inbox: the same key, verified this time.
    QVERIFY(s.window->OpenVerifyInbox());
    auto* inbox = s.window->findChild<VerifyInboxWindow*>();
    QVERIFY(inbox);
    QCOMPARE(inbox->Changes().size(), 1);
    ModalDriver driver([](QWidget* w) {
        TFrmSUBINTRList_Edit* dlg = EditDialog(w);
        QVERIFY(dlg);
        QTest::mouseClick(dlg->BBtnOK, Qt::LeftButton);
    });
    QTest::mouseClick(inbox->findChild<QPushButton*>("btnVerify"), Qt::LeftButton);
    QVERIFY(driver.Closed());
    QCOMPARE(f.State(id), int(StateVerified));
    QTRY_COMPARE(inbox->Changes().size(), 0);
    QCOMPARE(s.window->InboxCount(), 0);
}

void tst_EndToEnd::twoEmbeddedListsSideBySide()
{
    HostFixture f(2);
    f.AddSetting(kSupervisor);
    Session s(f, *m_plugin, kSupervisor);
    auto create = reinterpret_cast<ShowSUBINTRSZFunc>(m_plugin->Resolve("SHOW_SUBINTRSZ"));
    QVERIFY(create);
    QWidget owner;
    owner.resize(800, 400);
    struct Query {
        QString text;
        static bool Get(void* data, QString* params)
        {
            *params = static_cast<Query*>(data)->text;
            return !params->isEmpty();
        }
    } five{"<param ztbh=\"5\" date=\"20240101\" verify=\"1\"/>"}, none{QString()};
    QWidget* a = create(&owner, 1, &Query::Get, &five);
    QWidget* b = create(&owner, 1, &Query::Get, &none);
    QVERIFY(a && b && a != b);
    QCOMPARE(a->objectName(), QString());
    QCOMPARE(b->objectName(), QString());
    QCOMPARE(a->parentWidget(), &owner);
    QCOMPARE(b->parentWidget(), &owner);
    auto* la = qobject_cast<TFramSUBINTRList*>(a);
    auto* lb = qobject_cast<TFramSUBINTRList*>(b);
    la->RefreshList();
    lb->RefreshList();
    QCOMPARE(la->ADODataSet1->RecordCount(), 1);
    QVERIFY(!lb->ADODataSet1->Active() || lb->ADODataSet1->RecordCount() == 0);

    // The host's own panel asks its book and date choice.
    QVERIFY(s.window->OpenEmbeddedList());
    auto* panel = s.window->findChild<HostListPanel*>();
    QVERIFY(panel);
    auto* embedded = qobject_cast<TFramSUBINTRList*>(panel->ListFrame());
    QVERIFY(embedded);
    QVERIFY(embedded->VerifyEnabled()); // mode 2: the state columns are shown
    QVERIFY(ChooseByKeys(panel->BookChoice(), "5 基金五号"));
    QCOMPARE(panel->ListFrame(), embedded); // refreshed, not made anew
    QCOMPARE(embedded->ADODataSet1->RecordCount(), 1);
    QCOMPARE(embedded->ADODataSet1->FieldByName("state")->Value().ToInt(), int(StateAdded));

    // The panel offers the list's commands under the settings window's rules: the maker of the
    // pending addition may withdraw it, not verify it (mode 2), nor delete it while pending.
    ApplicationIdle();
    auto* verify = panel->findChild<QToolButton*>("btn_acVerify");
    auto* undo = panel->findChild<QToolButton*>("btn_acUndo");
    auto* del = panel->findChild<QToolButton*>("btn_acDel");
    auto* excel = panel->findChild<QToolButton*>("btn_acExcel");
    QVERIFY(verify && undo && del && excel);
    QVERIFY(verify->isVisible() && undo->isVisible());
    QVERIFY(excel->isVisible() && excel->isEnabled()); // the list's own export, under its book's name
    QCOMPARE(undo->text(), embedded->acUndo->text());
    QVERIFY(!verify->isEnabled());
    QVERIFY(!del->isEnabled());
    QVERIFY(undo->isEnabled());
    const int id = embedded->ADODataSet1->FieldByName("L_ID")->Value().ToInt();
    MsgBoxResponder boxes;
    boxes.Answer(IDOK);
    QTest::mouseClick(undo, Qt::LeftButton);
    QCOMPARE(boxes.Boxes().size(), 1);
    QCOMPARE(f.State(id), -1); // a withdrawn addition is gone
    QCOMPARE(embedded->ADODataSet1->RecordCount(), 0);
}

// The picture of the README: the demo database as kvhost seeds it, the checker's settings
// window on the first book, pending rows in red above the legend. Written only when asked for:
// KV_SHOTS=docs ./tst_endtoend demoScreenshot
void tst_EndToEnd::demoScreenshot()
{
    const QString dir = qEnvironmentVariable("KV_SHOTS");
    if (dir.isEmpty())
        QSKIP("KV_SHOTS names no folder for the picture");
    QTemporaryDir data;
    HostService service(data.filePath("demo.sqlite"));
    QVERIFY(service.LogIn(2, DemoPassword()));
    ServiceMonitor monitor(service);
    RegisterHostServices(&monitor);
    {
        HostMainWindow window(service, *m_plugin);
        window.resize(1180, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::keyClick(&window, Qt::Key_1, Qt::ControlModifier);
        auto* set = qobject_cast<TFrmSUBINTRSet*>(window.ActiveMDIChild());
        QVERIFY(set);
        QVERIFY(ChooseByKeys(set->cbztbh, "示范管理账套一"));
        TFramSUBINTRList* list = Session::List(set);
        QVERIFY(list->ADODataSet1->RecordCount() > 0);
        // The first pending change somebody else made, selected as the checker would.
        const RecordsetPtr rs = list->ADODataSet1->Recordset();
        for (int pos = 0; pos < rs->RecordCount(); ++pos)
            if (const int state = rs->ValueAt(pos, rs->FieldIndex("state")).ToInt(); state >= 2 && state <= 4 &&
                rs->ValueAt(pos, rs->FieldIndex("VC_LLR")).ToString() != "2") {
                QVERIFY(ClickRow(list, rs->ValueAt(pos, rs->FieldIndex("L_ID")).ToInt()));
                break;
            }
        ApplicationIdle();
        QVERIFY(set->btnVerify->Enabled());
        QVERIFY(window.grab().save(QDir(dir).filePath("settings-window.png")));
        window.MdiArea()->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    RegisterHostServices(nullptr);
}

KV_TEST_MAIN(tst_EndToEnd)
#include "tst_endtoend.moc"
