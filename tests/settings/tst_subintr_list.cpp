// The settings list against a scripted host: its columns and code lists, loading, the texts
// of batch deletions, verifications and withdrawals with their confirmations, a batch stopping
// at its first failure, verifying one setting in the dialog, and the export's name.

#include <QtTest>

#include "ADODataSet.h"
#include "ActnList.h"
#include "DBGridEh.h"
#include "Dialogs.h"
#include "ModalDriver.h"
#include "MsgBoxResponder.h"
#include "RowsetBuilder.h"
#include "ScriptedHost.h"
#include "TestMain.h"
#include "kvSUBINTRList.h"
#include "kvSUBINTRList_Edit.h"

namespace {

// Export tests read their names off this query: ztbh 5 becomes "_5_基金A_" and date 20240131 becomes
// "[2024-01-31]". Change it and the expected file names change with it.
const QString kQuery = QStringLiteral("<param ztbh=\"5\" date=\"20240131\" verify=\"1\"/>");

// Rows get L_ID 1 to rows, all in book 5 and in state 2. Row 1 carries "ALL" where the later rows
// carry "D1", so one answer covers both the general entry and a named distributor.
QString ListAnswer(int rows, bool withVersion)
{
    QStringList cols{"L_ID:int", "L_ZTBH:int", "D_KSRQ:date", "D_JSRQ:date", "VC_JGID:string", "VC_JGNAME:string",
                     "VC_JXLX:string", "L_ZHLX:int", "L_JXTS:int", "L_NJXTS:int", "EN_NLL:double",
                     "VC_JFKMMC:string", "VC_DFKMMC:string", "VC_LLR:string", "VC_FHR:string", "state:int"};
    // The version column and its value in each row hang on the same flag, so a row keeps as many
    // values as there are columns.
    if (withVersion)
        cols << "L_VERSION:int";
    QList<QList<Variant>> data;
    for (int i = 1; i <= rows; ++i) {
        QList<Variant> r{i, 5, "2024-01-01", Variant::Null(), i == 1 ? "ALL" : "D1", i == 1 ? "ALL" : "D1", "1", 1, 30,
                         360, 1.5, "应收利息", "利息收入", "1", Variant::Null(), 2};
        // The sum is formed before the append, so row 1 gets version 11 and row 3 gets version 13,
        // the numbers batchNamesTheListedVersions looks for.
        if (withVersion)
            r << 10 + i;
        data << r;
    }
    return MakeRowsetXml(cols, data);
}

// A setting's key is the pair of its id and its book, in that order; the messages name them as id
// and ztbh.
Variant Key(int id) { return Variant(QList<Variant>{id, 5}); }
Variant Selection(const QList<int>& ids)
{
    // The owner's answer starts with the number of keys and then holds the keys themselves: ids 1
    // and 3 give [2, [1, 5], [3, 5]].
    QList<Variant> s{int(ids.size())};
    for (int id : ids)
        s << Key(id);
    return Variant(s);
}

// Has to be constructed before the List of a test, because List loads in its constructor and needs
// these answers in place. Declared first, it is also destroyed last.
struct ListHost {
    ScriptedHost host;
    MsgBoxResponder boxes;
    ListHost(bool distributors = true, bool withVersion = false)
    {
        host.Answer("GetGLZT_MOM_List", MakeRowsetXml({"l_id:int", "vc_name:string"}, {{5, "基金A"}, {6, "基金B"}}));
        // With distributors off the answer still has its columns but no rows, so the call succeeds
        // and the code list is merely empty.
        host.Answer("Get_TAXss_List",
                    MakeRowsetXml({"vc_jgdm:string", "vc_jgmc:string"},
                                  distributors ? QList<QList<Variant>>{{"D1", "甲银行"}} : QList<QList<Variant>>{}));
        host.Answer("Get_SUBINTR_List", ListAnswer(3, withVersion));
        host.Answer("GetZTMC_List_Trade", MakeRowsetXml({"vc_name:string"}, {{"基金A"}}));
        // The three changing calls succeed by default, with result 0 and no reply text. A test
        // that wants a refusal scripts the method again with Handle.
        for (const char* m : {"Del_SUBINTR_Item", "Verify_SUBINTR_Item", "Undo_SUBINTR_Item"})
            host.Answer(m, QString(), 0);
    }
    // Returns the parameter texts of one method in the order of the calls, so a comparison checks
    // number, order and wording of the messages at once.
    QStringList Sent(const QString& method) const
    {
        QStringList out;
        for (const ScriptedCall& c : host.CallsTo(method))
            out << c.params;
        return out;
    }
    // Constructing a List already counts as one load, so tests take this number first and compare
    // the difference afterwards.
    int Loads() const { return host.CallsTo("Get_SUBINTR_List").size(); }
};

// A list as the main window sets it up: its query, verification with withdrawal, and the
// owner's answer to MultiSelectAction.
struct List {
    TFramSUBINTRList frame;
    // Null stands for an owner who permits nothing; a test sets it through Selection before it
    // runs a command.
    Variant selection = Variant::Null();
    // Collects the action name of each question to the owner, which shows both what was asked and
    // how often.
    QStringList asked;
    // Query, modes and owner's callback are set first and RefreshList comes last, so a test starts
    // with the rows loaded. The callback keeps this, so the object must not move while the frame
    // lives.
    explicit List(bool multi)
    {
        // The result tells the frame whether there is a query at all; exportNames swaps in a
        // callback returning false to try the other case.
        frame.SetOnGetParams([](QString& p) {
            p = kQuery;
            return true;
        });
        frame.SetVerifyEnabled(true);
        frame.SetVerifyModes({vmUndo});
        frame.SetMultiSelect(multi);
        frame.MultiSelectAction = [this](QObject*, Variant& selects, const QString& act) {
            asked << act;
            selects = selection;
        };
        frame.resize(900, 300);
        frame.RefreshList();
    }
};

} // namespace

class tst_subintr_list : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this after each test function and each data row. A window left visible fails
    // the test that left it, which is why tests that show the frame close it again.
    void cleanup() { QVERIFY2(NoTopLevelLeft(), qPrintable(VisibleTopLevels().join(", "))); }

    // Columns in their order with their titles; code lists read once; the general entry
    // shown even when the host lists no distributors.
    void columnsAndCodeLists()
    {
        ListHost h(false);
        List l(false);
        TDBGridEh* grid = l.frame.DBGridEh1;
        QStringList fields;
        for (int i = 0; i < grid->Columns()->Count(); ++i)
            fields << grid->Columns()->Items(i)->FieldName();
        // Compares the first 13 columns and nothing after them, so a column appended behind EN_NLL
        // does not break this test, while an insertion or a swap does.
        QCOMPARE(fields.mid(0, 13), QStringList({"state", "L_ZTBH", "D_KSRQ", "D_JSRQ", "VC_JGID", "VC_JGNAME",
                                                  "VC_JXLX", "L_ZHLX", "L_JXTS", "VC_JFKMMC", "VC_DFKMMC", "L_NJXTS",
                                                  "EN_NLL"}));
        TColumnEh* name = l.frame.FindColumn("VC_JGNAME", false);
        // Keys and titles are parallel lists: "ALL" in the first is shown as the entry at the same
        // place in the second.
        QCOMPARE(name->KeyList()->CommaText(), QString("ALL"));
        QCOMPARE(name->PickList()->CommaText(), QString("<通用配置>"));
        QCOMPARE(l.frame.FindColumn("L_ZTBH", false)->PickList()->CommaText(), QString("基金A,基金B"));
        QCOMPARE(h.host.CallsTo("Get_TAXss_List").size(), 1);
        // The refresh must read the rows again but not the distributors, so the count of
        // Get_TAXss_List stays at 1.
        l.frame.RefreshList();
        QCOMPARE(h.host.CallsTo("Get_TAXss_List").size(), 1);
        QCOMPARE(h.Sent("Get_SUBINTR_List").last(), kQuery);
        QCOMPARE(l.frame.ADODataSet1->RecordCount(), 3);
    }

    // A failed load keeps the rows shown before.
    void failedLoadKeepsTheRows()
    {
        ListHost h;
        List l(false);
        // Set after the List is built, so the first load has brought three rows and the second one
        // fails.
        h.host.Fail("Get_SUBINTR_List", "数据库连接中断");
        h.boxes.Answer(IDOK);
        l.frame.RefreshList();
        QCOMPARE(h.boxes.Last().caption, QString("获取TA申购款计息数据错误"));
        QCOMPARE(h.boxes.Last().flags, 16);
        QCOMPARE(l.frame.ADODataSet1->RecordCount(), 3);
    }

    // The %1 in each seed is replaced by the setting's id. The delete message differs from the
    // other two by its leading verify attribute.
    void batchTexts_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("seed");
        QTest::newRow("delete") << "delete" << "Del_SUBINTR_Item"
                                << "当前选择的记录有3条可删除，请确认是否批量删除？" << "批量删除"
                                << "<Params verify=\"1\" id=\"%1\" ztbh=\"5\"/>";
        QTest::newRow("verify") << "verify" << "Verify_SUBINTR_Item"
                                << "当前选择的记录有3条可复核，请确认是否批量复核通过？" << "批量复核"
                                << "<Params id=\"%1\" ztbh=\"5\"/>";
        QTest::newRow("undo") << "undo" << "Undo_SUBINTR_Item"
                              << "当前选择的记录有3条可撤销修改，请确认是否批量撤销？" << "批量撤销"
                              << "<Params id=\"%1\" ztbh=\"5\"/>";
    }
    void batchTexts()
    {
        QFETCH(QString, action);
        QFETCH(QString, method);
        QFETCH(QString, question);
        QFETCH(QString, caption);
        QFETCH(QString, seed);
        ListHost h;
        List l(true);
        // The owner permits three settings while the frame's own list holds one key. The 3 in the
        // question and the three messages therefore have to come from the owner's answer.
        l.selection = Selection({1, 2, 3});
        l.frame.SelectedList->Add(Key(1));
        h.boxes.Answer(IDOK);
        const int loads = h.Loads();
        TAction* act = action == "delete" ? l.frame.acDel : action == "verify" ? l.frame.acVerify : l.frame.acUndo;
        // Enabled by hand, so that whether the command is available for the loaded rows plays no
        // part in this test.
        act->SetEnabled(true);
        act->Execute();
        // A list of one element: the owner is asked once for the whole batch, not once for each
        // row.
        QCOMPARE(l.asked, QStringList(action));
        QCOMPARE(h.boxes.Count(), 1);
        QCOMPARE(h.boxes.Last().text, question);
        QCOMPARE(h.boxes.Last().caption, caption);
        QCOMPARE(h.boxes.Last().flags, 289);
        QCOMPARE(h.Sent(method), QStringList({seed.arg(1), seed.arg(2), seed.arg(3)}));
        // One refresh follows the three messages, however many rows the batch had.
        QCOMPARE(h.Loads(), loads + 1);
    }

    // The operator Ctrl-clicks two rows and presses Delete: the owner answers with what is
    // selected, the question counts them and one message goes out per row.
    void deleteSelectedRowsByKeys()
    {
        ListHost h;
        List l(true);
        // Replaces the canned answer of List with one built from the rows really selected, in the
        // same layout of count first and keys after it.
        l.frame.MultiSelectAction = [&l](QObject*, Variant& selects, const QString&) {
            QList<Variant> s{l.frame.SelectedList->Count()};
            s.append(l.frame.SelectedList->Items());
            selects = Variant(s);
        };
        l.frame.show();
        // The frame must be the active window before it can take the keyboard focus that the
        // Delete key below relies on.
        QVERIFY(QTest::qWaitForWindowActive(&l.frame));
        TDBGridEh* grid = l.frame.DBGridEh1;
        // visualRect gives viewport coordinates, so the clicks have to go to the viewport and not
        // to the grid itself.
        auto cell = [grid](int row) { return grid->visualRect(grid->model()->index(row, 6)).center(); };
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell(0));
        // Grid rows count from 0 and ids from 1, so rows 0 and 2 are settings 1 and 3, the two ids
        // expected in the messages.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, cell(2));
        QCOMPARE(l.frame.SelectedList->Count(), 2);
        h.boxes.Answer(IDOK);
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Delete);
        QCOMPARE(h.boxes.Count(), 1);
        QCOMPARE(h.boxes.Last().text, QString("当前选择的记录有2条可删除，请确认是否批量删除？"));
        QCOMPARE(h.Sent("Del_SUBINTR_Item"), QStringList({"<Params verify=\"1\" id=\"1\" ztbh=\"5\"/>",
                                                           "<Params verify=\"1\" id=\"3\" ztbh=\"5\"/>"}));
        l.frame.close();
    }

    // Multi-selection off, or one permitted setting: the single question and one message.
    void singleQuestions_data()
    {
        // The middle row has multi-selection on but a single permitted setting, which must lead to
        // the same wording as with multi-selection off.
        QTest::addColumn<bool>("multi");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("caption");
        QTest::newRow("delete, multi-selection off") << false << "delete" << "请确认是否删除当前所选的记录？" << "确认删除";
        QTest::newRow("delete, one of several") << true << "delete" << "请确认是否删除当前所选的记录？" << "确认删除";
        QTest::newRow("undo, multi-selection off") << false << "undo" << "请确认是否撤销修改当前所选的记录？" << "撤销修改";
    }
    void singleQuestions()
    {
        QFETCH(bool, multi);
        QFETCH(QString, action);
        QFETCH(QString, question);
        QFETCH(QString, caption);
        ListHost h;
        List l(multi);
        // Setting 2 is not the row focused after loading, so the id in the message shows that the
        // owner's answer decides and not the cursor.
        l.selection = Selection({2});
        if (multi)
            l.frame.SelectedList->Add(Key(2));
        h.boxes.Answer(IDOK);
        TAction* act = action == "delete" ? l.frame.acDel : l.frame.acUndo;
        act->SetEnabled(true);
        act->Execute();
        QCOMPARE(h.boxes.Count(), 1);
        QCOMPARE(h.boxes.Last().text, question);
        QCOMPARE(h.boxes.Last().caption, caption);
        const QString method = action == "delete" ? "Del_SUBINTR_Item" : "Undo_SUBINTR_Item";
        QCOMPARE(h.Sent(method), QStringList(action == "delete" ? "<Params verify=\"1\" id=\"2\" ztbh=\"5\"/>"
                                                                : "<Params id=\"2\" ztbh=\"5\"/>"));
    }

    // Cancelled, or nothing permitted: nothing sent, no refresh.
    void nothingSentWithoutConsent()
    {
        ListHost h;
        List l(false);
        const int loads = h.Loads();
        l.selection = Selection({1});
        // One answer is enough for the whole test: of the four commands below, the first alone
        // gets as far as asking the operator.
        h.boxes.Answer(IDCANCEL);
        QVERIFY(!l.frame.DoDelNode(Key(1)));
        // From here on the owner permits nothing. The commands return false without a question,
        // although they are handed a valid key.
        l.selection = Variant::Null();
        QVERIFY(!l.frame.DoUndoNode(Key(1)));
        QVERIFY(!l.frame.DoVerifyNode(Key(1)));
        // A frame without an owner's callback behaves like one whose owner permits nothing, and
        // does not fall back on the key passed in.
        l.frame.MultiSelectAction = nullptr;
        QVERIFY(!l.frame.DoDelNode(Key(1)));
        QCOMPARE(h.boxes.Count(), 1);
        QVERIFY(h.Sent("Del_SUBINTR_Item").isEmpty());
        QVERIFY(h.Sent("Undo_SUBINTR_Item").isEmpty());
        QCOMPARE(h.Loads(), loads);
    }

    // A batch stops at its first refusal; the list refreshes when one message went through.
    void batchStopsAtTheFirstFailure_data()
    {
        QTest::addColumn<int>("failing");
        QTest::addColumn<bool>("refreshes");
        // With the first message refused nothing has changed, so there is no reload. With the
        // second refused, setting 1 is already deleted and the rows on screen are out of date.
        QTest::newRow("first fails") << 1 << false;
        QTest::newRow("second of three fails") << 2 << true;
    }
    void batchStopsAtTheFirstFailure()
    {
        QFETCH(int, failing);
        QFETCH(bool, refreshes);
        ListHost h;
        int calls = 0;
        // Counts the messages and refuses the one numbered failing. For failing = 2 the replies
        // are 0, then -1, and the third setting must not be sent, which leaves two calls.
        h.host.Handle("Del_SUBINTR_Item", [&](const QString&, QString&, QString& error) {
            if (++calls == failing) {
                error = "记录已被锁定";
                return -1;
            }
            return 0;
        });
        List l(true);
        l.selection = Selection({1, 2, 3});
        l.frame.SelectedList->Add(Key(1));
        // Two boxes are expected: the batch question, then the report of the refusal.
        h.boxes.Answer(IDOK).Answer(IDOK);
        const int loads = h.Loads();
        l.frame.acDel->SetEnabled(true);
        l.frame.acDel->Execute();
        QCOMPARE(h.Sent("Del_SUBINTR_Item").size(), failing);
        QCOMPARE(h.boxes.Last().text, QString("记录已被锁定"));
        QCOMPARE(h.boxes.Last().caption, QString("删除TA申购款计息条目"));
        QCOMPARE(h.boxes.Last().flags, 48);
        QCOMPARE(h.Loads(), loads + (refreshes ? 1 : 0));
    }

    // With versions in the list every batch message names the version of its row; a refused
    // one refreshes the list even when nothing went through.
    void batchNamesTheListedVersions()
    {
        ListHost h(true, true);
        h.host.Handle("Undo_SUBINTR_Item", [](const QString&, QString&, QString& error) {
            error = "该设置已被其他操作员修改";
            return -1;
        });
        List l(true);
        // Deliberately not in list order. The messages must follow the owner's order and still
        // find each version by id: 13 for setting 3, then 11 for setting 1.
        l.selection = Selection({3, 1});
        l.frame.SelectedList->Add(Key(3));
        h.boxes.Answer(IDOK).Answer(IDOK);
        // The node passed in is null, so ids and versions in the messages can come from nowhere
        // but the owner's answer and the loaded rows.
        QVERIFY(l.frame.DoDelNode(Variant::Null()));
        QCOMPARE(h.Sent("Del_SUBINTR_Item"), QStringList({"<Params verify=\"1\" id=\"3\" ztbh=\"5\" version=\"13\"/>",
                                                           "<Params verify=\"1\" id=\"1\" ztbh=\"5\" version=\"11\"/>"}));
        h.boxes.Clear();
        h.boxes.Answer(IDOK);
        QVERIFY(l.frame.DoVerifyNode(Variant::Null()));
        QCOMPARE(h.Sent("Verify_SUBINTR_Item"), QStringList({"<Params id=\"3\" ztbh=\"5\" version=\"13\"/>",
                                                              "<Params id=\"1\" ztbh=\"5\" version=\"11\"/>"}));
        h.boxes.Answer(IDOK).Answer(IDOK);
        // True here asks for a refresh and does not mean success: the host refused setting 3, and
        // the batch ended before setting 1 was sent.
        QVERIFY(l.frame.DoUndoNode(Variant::Null()));
        QCOMPARE(h.Sent("Undo_SUBINTR_Item"), QStringList("<Params id=\"3\" ztbh=\"5\" version=\"13\"/>"));
    }

    // Verifying one setting opens the dialog on the setting the owner qualified, also when it
    // is not the focused row, and also when the list does not hold it.
    void verifyOneOpensTheDialogOnIt_data()
    {
        QTest::addColumn<int>("id");
        // The host lists ids 1 to 3 with the cursor on 1, so 3 is listed but not focused and 99 is
        // not listed.
        QTest::newRow("a listed row, not the focused one") << 3;
        QTest::newRow("a setting the list does not hold") << 99;
    }
    void verifyOneOpensTheDialogOnIt()
    {
        QFETCH(int, id);
        ListHost h;
        // The dialog's own read fails on purpose; the test needs just the request, which shows the
        // setting the dialog was opened on.
        h.host.Fail("View_SUBINTR_Item", "");
        List l(false);
        QCOMPARE(l.frame.ADODataSet1->RecNo(), 1);
        l.selection = Selection({id});
        // Must exist before the command runs, since the dialog is handled while DoVerifyNode is
        // still waiting for it. A failed check in here leaves the lambda alone, not the test
        // function, and then skips the Escape.
        ModalDriver driver([](QWidget* w) {
            auto* dlg = qobject_cast<TFrmSUBINTRList_Edit*>(w);
            QVERIFY(dlg);
            QCOMPARE(dlg->Caption(), QString("TA申购款计息记录－复核"));
            QTest::keyClick(dlg, Qt::Key_Escape);
        });
        // Key 1 is passed although the owner qualified another id, and the request below must
        // carry the owner's. Leaving with Escape makes the result false.
        QVERIFY(!l.frame.DoVerifyNode(Key(1)));
        QVERIFY(driver.Closed());
        QCOMPARE(h.Sent("View_SUBINTR_Item"),
                 QStringList(QString("<Params ID=\"%1\" ztbh=\"5\" verify=\"1\" Action=\"View\"/>").arg(id)));
        QCOMPARE(h.boxes.Count(), 0);
    }

    // A double-click on a data row views it in the dialog.
    void doubleClickViewsTheRow()
    {
        ListHost h;
        h.host.Fail("View_SUBINTR_Item", "");
        List l(false);
        l.frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&l.frame));
        ModalDriver driver([](QWidget* w) {
            auto* dlg = qobject_cast<TFrmSUBINTRList_Edit*>(w);
            QVERIFY(dlg);
            QCOMPARE(dlg->Caption(), QString("TA申购款计息记录－查看"));
            QTest::keyClick(dlg, Qt::Key_Escape);
        });
        QWidget* cells = l.frame.DBGridEh1->viewport();
        TDBGridEh* grid = l.frame.DBGridEh1;
        // Model row 1 is the second record, so the request below names id 2.
        const QPoint second = grid->visualRect(grid->model()->index(1, 6)).center();
        // A real double-click begins with an ordinary click, which also moves the cursor to the
        // row before the second event arrives.
        QTest::mouseClick(cells, Qt::LeftButton, {}, second);
        QTest::mouseDClick(cells, Qt::LeftButton, {}, second);
        QVERIFY(driver.Acted());
        // Viewing sends verify 0 and no Action attribute, unlike the request made when the same
        // dialog opens for verification.
        QCOMPARE(h.Sent("View_SUBINTR_Item"), QStringList("<Params ID=\"2\" ztbh=\"5\" verify=\"0\"/>"));
        l.frame.close();
    }

    // The export's name: book number, book name and the query's date; without a name the
    // short form.
    void exportNames()
    {
        ListHost h;
        List l(false);
        // The book name is not in the query: it is fetched with the book number 5, as the next
        // check shows.
        QCOMPARE(l.frame.CurrentExportFileName(), QString("TA申购款计息_5_基金A_[2024-01-31]"));
        QCOMPARE(h.Sent("GetZTMC_List_Trade"), QStringList("<param ZTBH=\"5\"/>"));
        // Without a name the book number is dropped too, and the operator is told of the failure,
        // but a usable file name still results.
        h.host.Fail("GetZTMC_List_Trade", "无此账套");
        h.boxes.Answer(IDOK);
        QCOMPARE(l.frame.CurrentExportFileName(), QString("TA申购款计息[2024-01-31]"));
        QCOMPARE(h.boxes.Last().caption, QString("获取指定账套的账套名称"));
        QCOMPARE(h.boxes.Last().flags, 16);
        // Date 0 is day zero of the TDateTime count, 1899-12-30; it is formatted like any other
        // date and not left out.
        QCOMPARE(TFramSUBINTRList::ExportFileName("5", "", 0), QString("TA申购款计息[1899-12-30]"));
        // When the owner gives no query there is neither book nor date to build from, so the name
        // is empty.
        l.frame.SetOnGetParams([](QString&) { return false; });
        QCOMPARE(l.frame.CurrentExportFileName(), QString());
    }

    // The export command proposes that name and writes the grid to the file chosen.
    void exportWritesTheGrid()
    {
        ListHost h;
        List l(false);
        QTemporaryDir dir;
        QString proposed;
        // The hook stands in for the operator in the save dialog. It refers to locals of this
        // test, so the previous hook is put back after the export.
        const TSaveDialogHook previous = SetSaveDialogHook([&](TSaveDialog& dialog) {
            // Read before the next line overwrites it with the path in the temporary folder.
            proposed = dialog.FileName;
            dialog.FileName = dir.filePath("list.xlsx");
            return true;
        });
        h.boxes.Answer(IDOK);
        QVERIFY(l.frame.acExcel()->Execute());
        SetSaveDialogHook(previous);
        // The command adds the .xlsx ending, which CurrentExportFileName leaves off; a folder in
        // front of the proposed name is ignored here.
        QCOMPARE(QFileInfo(proposed).fileName(), QString("TA申购款计息_5_基金A_[2024-01-31].xlsx"));
        QVERIFY(QFileInfo(dir.filePath("list.xlsx")).size() > 0);
        QCOMPARE(h.boxes.Count(), 1);
        // Checks just the start of the message, the count of the three listed rows, and leaves the
        // rest of the text open.
        QVERIFY(h.boxes.Last().text.startsWith("已导出 3 行"));
    }

    // The general entry is shown for "ALL" even when the host lists no distributors.
    void generalEntryShown()
    {
        ListHost h(false);
        List l(false);
        // Saves a picture of the list when KV_SHOTS names a folder; the checks below run either
        // way. Events are processed first so that the frame is painted before it is grabbed.
        if (const QByteArray dir = qgetenv("KV_SHOTS"); !dir.isEmpty()) {
            l.frame.show();
            QCoreApplication::processEvents();
            l.frame.grab().save(QString::fromLocal8Bit(dir) + "/list.png");
            l.frame.close();
        }
        TColumnEh* name = l.frame.FindColumn("VC_JGNAME", false);
        // Display rows count from 1 here: row 1 is the record with "ALL", and the three checks
        // below read the same record's codes 5, "1" and 1 as their titles.
        QCOMPARE(l.frame.DBGridEh1->CellDisplayText(name, 1), QString("<通用配置>"));
        QCOMPARE(l.frame.DBGridEh1->CellDisplayText(l.frame.FindColumn("L_ZTBH", false), 1), QString("基金A"));
        QCOMPARE(l.frame.DBGridEh1->CellDisplayText(l.frame.FindColumn("VC_JXLX", false), 1), QString("申购"));
        QCOMPARE(l.frame.DBGridEh1->CellDisplayText(l.frame.FindColumn("L_ZHLX", false), 1), QString("总清算账户"));
    }
};

KV_TEST_MAIN(tst_subintr_list)
#include "tst_subintr_list.moc"
