// The exact texts of the interest-setting messages and how a failed message is reported.
#include <QtTest>

#include "DateUtils.h"
#include "MsgBoxResponder.h"
#include "RowsetBuilder.h"
#include "ScriptedHost.h"
#include "XMLOperator.h"
#include "kvSUBINTRMessages.h"
#include "TestMain.h"

namespace {
// Checks the request texts built for the host character by character, and then what
// SendSubIntrMessage does with failures, unreadable answers and good ones. GeneralOpenEnded
// supplies a complete set of save values without an end date, from which the save tests change
// single fields. For the sending tests, a ScriptedHost is told its answer and a MsgBoxResponder
// stands ready before the message goes out, since SendSubIntrMessage is handed neither; afterwards
// both are asked what they saw. Each such test makes its own pair, so no calls or boxes carry
// over.
TSubIntrSaveValues GeneralOpenEnded()
{
    TSubIntrSaveValues v;
    v.id = 0;
    v.verify = true;
    v.ztbh = "5";
    v.begin = EncodeDate(2024, 1, 1);
    v.jgid = "ALL";
    v.jgmc = "<通用配置>";
    v.zhlx = "1";
    v.jfkm = "1132";
    v.dfkm = "6011";
    v.nll = 1.5;
    v.jxts = 30;
    v.jxlx = "1";
    v.njxts = 360;
    v.ztmc = "甲&乙基金";
    v.jxlxmc = "申购";
    return v;
}
} // namespace

class tst_messages : public QObject {
    Q_OBJECT
private slots:
    void stateTexts()
    {
        // A state's number is its position in this list, so inserting or reordering texts would
        // relabel existing states.
        QCOMPARE(SubIntrStateTexts(), QStringList({"未复核", "复核", "新增", "修改", "删除", "作废"}));
        QCOMPARE(SubIntrStateText(ssModified), QString("修改"));
        // The six texts take positions 0 to 5, so 6 is the first one past the end. Numbers outside
        // the list, negative ones included, give an empty text and no error.
        QCOMPARE(SubIntrStateText(6), QString());
        QCOMPARE(SubIntrStateText(-1), QString());
    }

    // The texts are built while the table is filled and compared later as plain strings. The order
    // of attributes, their upper or lower case and the blanks therefore all count, not just the
    // meaning of the XML.
    void parameterTexts_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        // The half day added to the date is noon; only the day may reach the text, as 20240305.
        QTest::newRow("list query, book 5, verification on")
            << SubIntrListQuery("5", EncodeDate(2024, 3, 5) + 0.5, true)
            << "<param ztbh=\"5\" date=\"20240305\" verify=\"1\"/>";
        QTest::newRow("list query, verification off")
            << SubIntrListQuery("12", EncodeDate(1999, 12, 31), false)
            << "<param ztbh=\"12\" date=\"19991231\" verify=\"0\"/>";
        QTest::newRow("view, verification on, edit")
            << SubIntrViewParams(3, 5, true, TSubIntrViewAction::Edit)
            << "<Params ID=\"3\" ztbh=\"5\" verify=\"1\" Action=\"Edit\"/>";
        // Keys given as text must yield the same element as the numbers in the row before.
        QTest::newRow("view, verification on, view")
            << SubIntrViewParams("3", "5", true, TSubIntrViewAction::View)
            << "<Params ID=\"3\" ztbh=\"5\" verify=\"1\" Action=\"View\"/>";
        // Edit is passed in, yet no Action attribute appears: the action is sent only while
        // verification is on.
        QTest::newRow("view, verification off: no action")
            << SubIntrViewParams(3, 5, false, TSubIntrViewAction::Edit)
            << "<Params ID=\"3\" ztbh=\"5\" verify=\"0\"/>";
        QTest::newRow("verify") << SubIntrVerifyParams(3, 5) << "<Params id=\"3\" ztbh=\"5\"/>";
        // A key held as a double must print as 3 and not as 3.0.
        QTest::newRow("undo") << SubIntrUndoParams(3.0, 5) << "<Params id=\"3\" ztbh=\"5\"/>";
        // Unlike the verify and undo texts, a deletion carries the verify flag, and puts it first.
        QTest::newRow("delete, verification off") << SubIntrDeleteParams(false, 3, 5)
                                                  << "<Params verify=\"0\" id=\"3\" ztbh=\"5\"/>";
        QTest::newRow("delete, verification on") << SubIntrDeleteParams(true, 3, 5)
                                                 << "<Params verify=\"1\" id=\"3\" ztbh=\"5\"/>";
        QTest::newRow("book name") << SubIntrBookNameQuery("5") << "<param ZTBH=\"5\"/>";
        QTest::newRow("books") << SubIntrBooksQuery() << "<Param FundID=\"\"/>";
        // The blanks around the equals sign are part of the expected text, so tidying them up
        // breaks this row.
        QTest::newRow("subjects") << SubIntrSubjectsQuery("5") << "<param FundID=\"5\" YWLB = \"2005\"/>";
        QTest::newRow("subject picker")
            << SubIntrSelectKMParams("", "5", "True", "2")
            << "<Params KM=\"\" FundID=\"5\" LeafOnly=\"True\" Ywlb=\"2005\" Jdfx=\"2\"/>";
        // The quote would end the attribute early and the bare ampersand would make the XML
        // malformed, so the two arguments must both be escaped.
        QTest::newRow("subject picker escapes code and book")
            << SubIntrSelectKMParams("a\"b", "5&", "True", "1")
            << "<Params KM=\"a&quot;b\" FundID=\"5&amp;\" LeafOnly=\"True\" Ywlb=\"2005\" Jdfx=\"1\"/>";
    }
    void parameterTexts()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    // The general, open-ended setting with a rate of 1.5 % and a book name with an ampersand.
    void saveMessage()
    {
        const QString text = SubIntrSaveParams(GeneralOpenEnded());
        // The angle brackets around the general name are dropped, so JGMC carries the bare name,
        // while the ampersand in the book name is escaped. The unset end date is sent as an empty
        // attribute and is not left out.
        QCOMPARE(text, QString("<Param ID=\"0\" verify=\"1\" ztbh=\"5\" begin=\"2024-01-01\" end=\"\" jgid=\"ALL\" "
                               "zhlx=\"1\" jfkm=\"1132\" dfkm=\"6011\" nll=\"1.5\" jxts=\"30\" jxlx=\"1\" "
                               "njxts=\"360\" VC_ZTMC=\"甲&amp;乙基金\" JGMC=\"通用配置\" JXLXMC=\"申购\" />"));
        const TXMLOperator parsed(text);
        QVERIFY(parsed.IsValid());
        // Reading the text back must undo the escaping, so that &amp; is a single ampersand again.
        QCOMPARE(parsed.GetElementAttr("", "VC_ZTMC").ToString(), QString("甲&乙基金"));
    }

    // A distributor's own name and an end date; markup and placeholders in values stay text.
    void saveMessageEscapesEveryValue()
    {
        TSubIntrSaveValues v = GeneralOpenEnded();
        v.id = 17;
        v.verify = false;
        // The end date needs both fields: the flag says there is one, and end holds it. Without
        // the flag the attribute stays empty, as in the test before.
        v.hasEnd = true;
        v.end = EncodeDate(2024, 12, 31);
        v.jgid = "001";
        // These brackets are part of a real name and have to survive, unlike those around the
        // general name.
        v.jgmc = "直销<'A'>";
        // Looks like the placeholders of QString::arg. If values were filled in by chained arg
        // calls, a later call would replace the %1 inside this one.
        v.jfkm = "%1%10";
        v.nll = 0.1;
        const QString text = SubIntrSaveParams(v);
        const TXMLOperator parsed(text);
        QVERIFY2(parsed.IsValid(), qPrintable(text));
        QCOMPARE(parsed.GetElementAttr("", "ID").ToString(), QString("17"));
        QCOMPARE(parsed.GetElementAttr("", "verify").ToString(), QString("0"));
        QCOMPARE(parsed.GetElementAttr("", "end").ToString(), QString("2024-12-31"));
        QCOMPARE(parsed.GetElementAttr("", "JGMC").ToString(), QString("直销<'A'>"));
        QCOMPARE(parsed.GetElementAttr("", "jfkm").ToString(), QString("%1%10"));
        // The rate must print in its short form, without the trailing digits of the nearest
        // double.
        QCOMPARE(parsed.GetElementAttr("", "nll").ToString(), QString("0.1"));
        // Checks the raw text as well, because a parser also accepts a bare apostrophe or > inside
        // a quoted attribute, and the read-back above would not notice one.
        QVERIFY(text.contains("JGMC=\"直销&lt;&apos;A&apos;&gt;\""));
    }

    // A name with a line break or a tab reaches the host as it was, not with blanks in place.
    void saveMessageKeepsLineBreaks()
    {
        TSubIntrSaveValues v = GeneralOpenEnded();
        v.ztmc = "甲\n乙\t基金\r\n";
        const QString text = SubIntrSaveParams(v);
        // An XML reader turns a raw line break or tab inside an attribute into a blank. Written as
        // character references such as &#10; they come through unchanged.
        QVERIFY(text.contains("VC_ZTMC=\"甲&#10;乙&#9;基金&#13;&#10;\""));
        const TXMLOperator parsed(text);
        QCOMPARE(parsed.GetElementAttr("", "VC_ZTMC").ToString(), v.ztmc);
    }

    // A batch of three deletions: one element, verify kept first, id and ztbh replaced.
    void batchOfDeletions()
    {
        // One object serves the whole batch, so each call of For must replace both keys
        // completely. The third pair changes ztbh from 5 to 6 to show that the second key is not
        // kept from the first call.
        TSubIntrBatchParams batch(TSubIntrBatchParams::Delete, true);
        QStringList sent;
        const QList<QPair<int, int>> keys{{1, 5}, {2, 5}, {9, 6}};
        for (const auto& [id, ztbh] : keys)
            sent << batch.For(id, ztbh);
        QCOMPARE(sent, QStringList({"<Params verify=\"1\" id=\"1\" ztbh=\"5\"/>",
                                    "<Params verify=\"1\" id=\"2\" ztbh=\"5\"/>",
                                    "<Params verify=\"1\" id=\"9\" ztbh=\"6\"/>"}));
        TSubIntrBatchParams verify(TSubIntrBatchParams::Verify, true);
        // The result is dropped on purpose: the call only leaves old keys behind, which the next
        // call must overwrite.
        verify.For(1, 5);
        // Verification is on here too, but the flag shows up in deletions only.
        QCOMPARE(verify.For(2, 6), QString("<Params id=\"2\" ztbh=\"6\"/>"));
    }

    // Failure boxes of every message: its caption and icon, shown always or only with a text;
    // the caller's rows stay as they were.
    void failureReporting_data()
    {
        // The column holds pointers, so the rows refer to the very message objects the program
        // sends and not to copies of them.
        QTest::addColumn<const TSubIntrMessage*>("msg");
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("flags");
        // True means a box appears even when the host gives no error text; false means an empty
        // text is passed over in silence.
        QTest::addColumn<bool>("always");
        using namespace SubIntrMsg;
        QTest::newRow("list") << &GetList << "Get_SUBINTR_List" << true << "获取TA申购款计息数据错误" << 16 << true;
        QTest::newRow("view") << &View << "View_SUBINTR_Item" << true << "获取TA申购款计息记录" << 48 << false;
        QTest::newRow("add") << &Add << "Add_SUBINTR_Item" << true << "新增TA申购款计息记录" << 48 << false;
        QTest::newRow("edit") << &Edit << "Edit_SUBINTR_Item" << true << "修改TA申购款计息记录" << 48 << false;
        // This row and the next call the same host method but differ in caption, so a message
        // cannot be looked up by its method alone.
        QTest::newRow("verify in dialog") << &VerifyInDialog << "Verify_SUBINTR_Item" << true << "复核TA申购款计息记录" << 48 << false;
        QTest::newRow("verify in list") << &VerifyInList << "Verify_SUBINTR_Item" << true << "复核TA申购款计息设置" << 48 << false;
        QTest::newRow("delete") << &Delete << "Del_SUBINTR_Item" << true << "删除TA申购款计息条目" << 48 << false;
        QTest::newRow("undo") << &Undo << "Undo_SUBINTR_Item" << true << "撤销TA申购款计息条目修改" << 48 << false;
        QTest::newRow("books") << &Books << "GetGLZT_MOM_List" << false << "填充账套" << 16 << true;
        QTest::newRow("distributors in list") << &DistributorsInList << "Get_TAXss_List" << false << "获取销售商名称错误" << 16 << true;
        QTest::newRow("distributors in dialog") << &DistributorsInDialog << "Get_TAXss_List" << false << "填充销售商" << 16 << true;
        QTest::newRow("book name") << &BookName << "GetZTMC_List_Trade" << true << "获取指定账套的账套名称" << 16 << true;
        QTest::newRow("subjects") << &Subjects << "Account_KMList_Leaf" << false << "获取会计科目信息" << 48 << false;
    }
    void failureReporting()
    {
        QFETCH(const TSubIntrMessage*, msg);
        QFETCH(QString, method);
        QFETCH(bool, wide);
        QFETCH(QString, caption);
        QFETCH(int, flags);
        QFETCH(bool, always);
        // Each message fails twice, once with a text and once without. The second pass is the one
        // that separates messages that always show a box from the others.
        for (const QString& error : {QString("已被他人锁定"), QString()}) {
            ScriptedHost host;
            MsgBoxResponder boxes;
            boxes.SetDefaultAnswer(IDOK);
            // The host's result of -2 must come back from SendSubIntrMessage unchanged, whether or
            // not a box was shown.
            host.Fail(method, error, -2);
            const RecordsetPtr before = MakeRecordset({"a"}, {{"stale"}});
            // Both names refer to the same rows at first, so the later comparison fails if the
            // call clears or replaces the caller's set.
            RecordsetPtr rows = before;
            QCOMPARE(SendSubIntrMessage(*msg, "<Params/>", rows), -2);
            QCOMPARE(rows, before);
            // Exactly one call: a failure is not tried again.
            QCOMPARE(host.Calls().size(), 1);
            QCOMPARE(host.Calls()[0].method, method);
            QCOMPARE(host.Calls()[0].wide, wide);
            const bool shown = always || !error.isEmpty();
            QCOMPARE(boxes.Count(), shown ? 1 : 0);
            // Last is read only when a box is expected, as there may be none to read.
            if (shown) {
                QCOMPARE(boxes.Last().text, error);
                QCOMPARE(boxes.Last().caption, caption);
                QCOMPARE(boxes.Last().flags, flags);
            }
        }
    }

    // An answer that does not read is a failure of its message, never an empty list: the
    // reader's reason under the message's caption and icon, a negative result, and the
    // caller's rows as they were.
    void unreadableAnswerFails_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("reason"); // a part of the text shown
        QTest::newRow("no XML") << "<oops>" << "";
        // Starts from a readable answer with one row; each row below spoils a single spot in it.
        // If a replacement no longer matched, the answer would stay readable and the check for a
        // negative result would fail.
        const QString rows = MakeRowsetXml({"l_id:int", "vc_jgdm"}, {{1, "001"}});
        // The column is declared as an integer, so x1 must be refused and not read as 0.
        QTest::newRow("bad integer") << QString(rows).replace("l_id=\"1\"", "l_id=\"x1\"") << "l_id";
        // The row carries an attribute for which no column was declared; it must be reported and
        // not dropped.
        QTest::newRow("undeclared column") << QString(rows).replace("vc_jgdm=\"001\"", "vc_jgdm=\"001\" vc_other=\"2\"")
                                           << "vc_other";
    }
    void unreadableAnswerFails()
    {
        QFETCH(QString, answer);
        QFETCH(QString, reason);
        // View and Subjects stay silent when a failure has no text. Here they must show a box as
        // well, because the reader's reason supplies one.
        for (const TSubIntrMessage* msg : {&SubIntrMsg::GetList, &SubIntrMsg::View, &SubIntrMsg::Subjects}) {
            ScriptedHost host;
            MsgBoxResponder boxes;
            boxes.SetDefaultAnswer(IDOK);
            host.Answer(msg->method, answer);
            const RecordsetPtr before = MakeRecordset({"a"}, {{"stale"}});
            RecordsetPtr rows = before;
            // The host itself reported no failure, so the negative result has to come from the
            // reading step. Its exact value is left open.
            QVERIFY(SendSubIntrMessage(*msg, "<Params/>", rows) < 0);
            QCOMPARE(rows, before);
            QCOMPARE(boxes.Count(), 1);
            QCOMPARE(boxes.Last().caption, QString::fromUtf8(msg->caption));
            QCOMPARE(boxes.Last().flags, msg->icon);
            QVERIFY2(boxes.Last().text.startsWith("主机的应答无法读取："), qPrintable(boxes.Last().text));
            QVERIFY2(boxes.Last().text.contains(reason), qPrintable(boxes.Last().text));
        }
    }

    // A successful answer gives its rows; an empty one gives none.
    void answerRows()
    {
        ScriptedHost host;
        MsgBoxResponder boxes; // none expected
        RecordsetPtr rows;
        host.Answer("Get_TAXss_List", MakeRowsetXml({"vc_jgdm", "vc_jgmc"}, {{"001", "直销"}, {"002", "银行"}}));
        QCOMPARE(SendSubIntrMessage(SubIntrMsg::DistributorsInList, "", rows), 0);
        QVERIFY(rows);
        QCOMPARE(rows->RecordCount(), 2);
        // The flag differs by message: this one is sent with wide off, while the Add message below
        // has it on.
        QVERIFY(!host.Calls().last().wide);
        host.Answer("Get_TAXss_List", "");
        QCOMPARE(SendSubIntrMessage(SubIntrMsg::DistributorsInList, "", rows), 0);
        // Here rows still held the two records of the first call. A successful empty answer must
        // clear them, whereas a failure leaves the caller's rows alone.
        QVERIFY(!rows);
        host.Answer("Add_SUBINTR_Item", "", 41);
        QString answer;
        // Passing a QString in place of a recordset picks the overload that returns the raw
        // answer. The positive 41 is a success and is handed back as it is.
        QCOMPARE(SendSubIntrMessage(SubIntrMsg::Add, SubIntrSaveParams(GeneralOpenEnded()), answer), 41);
        QVERIFY(host.Calls().last().wide);
        // Covers all three calls above, so neither an empty answer nor a nonzero positive result
        // may raise a box.
        QCOMPARE(boxes.Count(), 0);
    }
};

KV_TEST_MAIN(tst_messages)
#include "tst_messages.moc"
