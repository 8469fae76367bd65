// The host framework library: business calls, answers, parameter texts, keyed access,
// library look-up, the book picker and the wait window.
#include <QCoreApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include "Dllinterface.h"
#include "MsgBoxResponder.h"
#include "RowsetBuilder.h"
#include "ScriptedHost.h"
#include "WaitForm.h"
#include "XMLOperator.h"
#include "XmlText.h"
#include "kvComboBook.h"
#include "psADOData.h"

#include <stdexcept>
#include "TestMain.h"

// Drives the host library through its public calls, with a ScriptedHost supplying the answers and
// recording what reached it. Each slot builds its own objects, but the registered host, the
// library folder and the wait window are shared by the whole process. The tests without a
// ScriptedHost expect no host to be registered, so keep such an object local to the test that
// needs it. The slots named with _data feed rows to the slot of the same name, which runs once per
// row.
class tst_kvplLib : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after each test function, also when one stopped early at a failed check,
    // so a folder pinned by libraryLookup does not reach the next test. KV_HOSTLIB_DIR is separate
    // state, which that test unsets itself.
    void cleanup() { SetHostLibraryDir(QString()); }

    // Without a registered host a call fails with a reason instead of crashing.
    void noServiceIsAFailure()
    {
        // Precondition for the rest: with a host registered, the calls below would be answered
        // instead of failing.
        QVERIFY(!RegisteredHostServices());
        Variant result;
        QString error;
        QCOMPARE(BussinessMethod(QString("Get_SUBINTR_List"), QString("<param/>"), result, error), -1);
        QCOMPARE(error, QString("业务服务未注册"));
        QByteArray narrowError;
        // The byte overload reports the same reason as UTF-8 bytes, hence the decoding before the
        // comparison.
        QCOMPARE(BussinessMethod(QByteArray("Get_TAXss_List"), QByteArray(), result, narrowError), -1);
        QCOMPARE(QString::fromUtf8(narrowError), QString("业务服务未注册"));
        // With no host the user is -1 while the form grant is 0, so a caller must not test both
        // for the same value.
        QCOMPARE(CurrentUserID(), -1);
        QCOMPARE(GetFormGrantFunc(nullptr), 0);
    }

    // Each overload reaches the host with its texts intact and tells it which was used.
    void overloadsReachTheHost()
    {
        ScriptedHost host;
        // Three outcomes are scripted: an answer with return code 3, a refusal with a reason, and
        // a handler that throws.
        host.Answer("Get_TAXss_List", "<xml/>", 3);
        host.Fail("Del_SUBINTR_Item", "记录已被锁定");
        host.Handle("Boom", [](const QString&, QString&, QString&) -> int { throw std::runtime_error("db gone"); });
        Variant result;
        QByteArray nerr;
        QCOMPARE(BussinessMethod(QByteArray("Get_TAXss_List"), QByteArray("<p n=\"销售商\"/>"), result, nerr), 3);
        QCOMPARE(result.ToString(), QString("<xml/>"));
        QString err;
        QCOMPARE(BussinessMethod(QString("Del_SUBINTR_Item"), QString("<Params/>"), result, err), -1);
        QCOMPARE(err, QString("记录已被锁定"));
        // The exception must not escape the call: it becomes -1, and its text is found in the
        // error.
        QCOMPARE(BussinessMethod(QString("Boom"), QString(), result, err), -1);
        QVERIFY2(err.contains("db gone"), qPrintable(err));
        // The refused call and the one that threw are recorded as well, in the order they were
        // made.
        QCOMPARE(host.Calls().size(), 3);
        QCOMPARE(host.Calls()[0].params, QString("<p n=\"销售商\"/>"));
        // The flag tells the overloads apart: false for the QByteArray call, true for the QString
        // call after it.
        QVERIFY(!host.Calls()[0].wide);
        QVERIFY(host.Calls()[1].wide);
        host.SetUserID(42);
        host.SetFormGrant(5);
        QCOMPARE(CurrentUserID(), 42);
        QCOMPARE(GetFormGrantFunc(nullptr), 5);
    }

    // Separates "no recordset" from "a recordset without rows". Empty text, a null Variant and
    // malformed text give a null pointer, whereas a rowset that declares two columns and no rows
    // gives a usable recordset with a count of 0.
    void answersToRecordsets()
    {
        QVERIFY(!XmlToRecordSet(QString()));
        QVERIFY(!XmlToRecordSet(Variant::Null()));
        QString error;
        QVERIFY(!XmlToRecordSet(QString("<html>not a rowset"), &error));
        QVERIFY(!error.isEmpty());
        const RecordsetPtr empty = XmlToRecordSet(MakeRowsetXml({"vc_code", "vc_name"}, {}));
        QVERIFY(empty);
        QCOMPARE(empty->RecordCount(), 0);
        const RecordsetPtr rs = XmlToRecordSet(Variant(MakeRowsetXml({"l_id:int", "vc_name"}, {{5, "A&B"}})));
        QVERIFY(rs);
        // The column was declared as vc_name, so the look-up ignores case, and the ampersand has
        // survived its escaping in the XML.
        QCOMPARE(rs->Value("VC_NAME").ToString(), QString("A&B"));
    }

    // An attribute that exists keeps its place and takes the new value; new ones follow.
    void xmlOperatorReplacesInPlace()
    {
        TXMLOperator xml("<Params/>");
        // The empty path addresses the root element. A boolean is written as a number, so true
        // becomes "1".
        QVERIFY(xml.SetElement("", {"verify", "id", "ztbh"}, QList<Variant>{true, 7, "5"}));
        QCOMPARE(xml.XML(), QString("<Params verify=\"1\" id=\"7\" ztbh=\"5\"/>"));
        // Here id and ztbh already exist and stay second and third, while note is new and goes to
        // the end.
        QVERIFY(xml.SetElement("", {"id", "ztbh", "note"}, QList<Variant>{8, 6, "a<b&\"c\""}));
        QCOMPARE(xml.XML(), QString("<Params verify=\"1\" id=\"8\" ztbh=\"6\" note=\"a&lt;b&amp;&quot;c&quot;\"/>"));
        QCOMPARE(xml.GetElementAttr("", "note").ToString(), QString("a<b&\"c\""));
        // A value that begins with U+FEFF keeps it, read in place and after a round trip.
        const QString zwnbsp = QChar(0xFEFF) + QString("名称");
        QVERIFY(xml.SetElement("", {"name"}, QStringList{zwnbsp}));
        QCOMPARE(xml.GetElementAttr("", "name").ToString(), zwnbsp);
        QCOMPARE(TXMLOperator(xml.XML()).GetElementAttr("", "name").ToString(), zwnbsp);
        QVERIFY(xml.GetElementAttr("", "missing").IsNull());
        QVERIFY(!xml.SetElement("", {"a", "b"}, QStringList{"1"})); // counts differ
        QCOMPARE(TXMLOperator::GetVarValue(1.5), Variant(1.5));
    }

    // The index counts elements of the same name from zero, so index 1 reads a="2" and index 2
    // finds nothing in a root with two items.
    void xmlOperatorPathsAndIndexes()
    {
        TXMLOperator xml("<Root><Item a=\"1\"/><Item a=\"2\"/></Root>");
        QCOMPARE(xml.GetElementAttr("Item", "a", 1).ToString(), QString("2"));
        QVERIFY(xml.GetElementAttr("Item", "a", 2).IsNull());
        QVERIFY(xml.SetElement("Item", {"a"}, QStringList{"3"}, "text", 2)); // one past the last: appended
        QCOMPARE(xml.XML(), QString("<Root><Item a=\"1\"/><Item a=\"2\"/><Item a=\"3\">text</Item></Root>"));
        // Three items exist by now, so only index 3 could append. Index 5 would leave a gap and is
        // refused.
        QVERIFY(!xml.SetElement("Item", {"a"}, QStringList{"9"}, QString(), 5));
    }

    // The tag is never closed. An operator holding such text stays usable but inert: reads give
    // null, writes return false, and XML() gives an empty text instead of the broken one.
    void xmlOperatorOnBrokenText()
    {
        TXMLOperator xml("<Params ztbh=\"5\"");
        QVERIFY(!xml.IsValid());
        QVERIFY(!xml.ParseError().isEmpty());
        QVERIFY(xml.GetElementAttr("", "ztbh").IsNull());
        QVERIFY(!xml.SetElement("", {"a"}, QStringList{"1"}));
        QCOMPARE(xml.XML(), QString());
        QCOMPARE(XmlAttrEscape("<&>\"'"), QString("&lt;&amp;&gt;&quot;&apos;"));
    }

    // Values that XML 1.0 cannot carry as they are: the character becomes U+FFFD and the rest
    // of the value follows; tab and line breaks come back as they were. Every text written
    // reads back, also through the strict reader of answers.
    void xmlOperatorWritesOnlyXml_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        const QString r(QChar(0xFFFD));
        // The NUL is joined on as a QChar because a C string literal would end at it.
        QTest::newRow("NUL inside") << QString("a") + QChar(0) + "b" << "a" + r + "b";
        // The literal is split because a hex escape takes every hex digit that follows: "\x01b"
        // would be the single character U+001B.
        QTest::newRow("U+0001") << QString("a\x01" "b") << "a" + r + "b";
        QTest::newRow("U+001F") << QString("\x1f") << r;
        QTest::newRow("U+FFFE") << QString(QChar(0xFFFE)) + "x" << r + "x";
        QTest::newRow("U+FFFF") << QString(QChar(0xFFFF)) << r;
        QTest::newRow("lone high surrogate") << QString("a") + QChar(0xD800) + "b" << "a" + r + "b";
        QTest::newRow("lone low surrogate") << QString(QChar(0xDC00)) + "b" << r + "b";
        // This character takes two QChars, a high and a low surrogate. Checking them one at a time
        // would replace both, so a valid pair has to be recognised as a unit.
        QTest::newRow("pair kept") << QString::fromUtf8("😀") << QString::fromUtf8("😀");
        // An XML parser turns a raw tab or line break inside an attribute into a space, so these
        // values come back only if they are written as character references.
        QTest::newRow("tab and line breaks kept") << QString("a\tb\nc\r\nd") << QString("a\tb\nc\r\nd");
    }
    void xmlOperatorWritesOnlyXml()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        TXMLOperator xml("<Params/>");
        QVERIFY(xml.SetElement("", {"v"}, QStringList{value}));
        // No Item exists yet, so this call creates one, and it carries the value as element text
        // besides the attribute.
        QVERIFY(xml.SetElement("Item", {"w"}, QStringList{value}, value));
        const QString text = xml.XML();
        QVERIFY2(XmlTextError(text.toUtf8(), true).isEmpty(), qPrintable(XmlTextError(text.toUtf8(), true)));
        // A question mark would betray a character lost in an encoding step. The check works
        // because no test value contains one and XML() writes no declaration.
        QVERIFY2(!text.contains("&#01;") && !text.contains("&#1;") && !text.contains('?'), qPrintable(text));
        const TXMLOperator back(text);
        QVERIFY2(back.IsValid(), qPrintable(back.ParseError()));
        QCOMPARE(back.GetElementAttr("", "v").ToString(), expected);
        QCOMPARE(back.GetElementAttr("Item", "w").ToString(), expected);
        // The same value goes through text put together by hand, so XmlAttrEscape alone must give
        // the result that SetElement gives.
        const QString formatted = "<P v=\"" + XmlAttrEscape(value) + "\"/>";
        QCOMPARE(TXMLOperator(formatted).GetElementAttr("", "v").ToString(), expected);
    }

    // Texts that a lenient parser would read as something else are refused with the reason.
    void xmlOperatorRefusesWhatXmlRefuses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reason");
        QTest::newRow("attribute twice") << "<Params id='1' id='2'/>" << "『id』重复";
        QTest::newRow("undeclared entity") << "<Params a='&nbsp;'/>" << "未声明的实体";
        QTest::newRow("reference to U+0001") << "<Params a='&#1;'/>" << "U+0001";
        QTest::newRow("raw NUL") << QString("<Params a='x") + QChar(0) + "'/>" << "U+0000";
        QTest::newRow("declared GBK") << "<?xml version='1.0' encoding='GBK'?><Params/>" << "GBK";
        QTest::newRow("two roots") << "<Params/><Params/>" << "根元素";
    }
    void xmlOperatorRefusesWhatXmlRefuses()
    {
        QFETCH(QString, text);
        QFETCH(QString, reason);
        TXMLOperator xml(text);
        QVERIFY(!xml.IsValid());
        QVERIFY2(xml.ParseError().contains(reason), qPrintable(xml.ParseError()));
        // Nothing is read from a refused text, not even from the rows where an attribute a is
        // present.
        QVERIFY(xml.GetElementAttr("", "a").IsNull());
        // The text arrives as a QString, already decoded, and a UTF-16 declaration is accepted
        // where GBK is refused.
        QVERIFY(TXMLOperator("<?xml version='1.0' encoding='UTF-16'?><Params a='1'/>").IsValid());
    }

    void keyedAccess()
    {
        TpsADOData data;
        // L_ID 2 and L_ZTBH 5 both occur twice, so only the two fields together identify a row.
        RecordsetPtr rs = MakeRecordset({"L_ID:int", "L_ZTBH:int", "EN_NLL:decimal"},
                                        {{1, 5, 1.5}, {2, 5, 0.1234}, {2, 6, 2.25}});
        data.SetRecordset(rs);
        data.SetIndexFields("l_id, L_ZTBH");
        // Positions count from one: the key 2, 6 is in the third row.
        QVERIFY(data.Locate(VarArrayOf({2, 6})));
        QCOMPARE(rs->AbsolutePosition(), 3);
        QVERIFY(!data.Locate(VarArrayOf({3, 5})));
        QCOMPARE(rs->AbsolutePosition(), 3); // unchanged
        QVERIFY(!data.Locate(2));            // one value for two keys
        // Keys given as text match integer columns. This moves to the second row, whose rate is
        // the 0.1234 read next.
        QVERIFY(data.Locate(VarArrayOf({"2", "5"})));
        QCOMPARE(TpsADOData::GetFieldValue(*rs, "EN_NLL").ToDouble(), 0.1234);
        // An unknown field is reported when the index is set, not at a later Locate.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, data.SetIndexFields("L_ID,NOPE"));
    }

    void truncation_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("whole");
        QTest::newRow("positive") << 45292.75 << qint64(45292);
        // Rounding down would give -2 here.
        QTest::newRow("negative toward zero") << -1.25 << qint64(-1);
        QTest::newRow("zero") << 0.0 << qint64(0);
        // Converting NaN, an infinity or an out-of-range double to an integer is undefined in C++,
        // so these inputs have to be caught beforehand and give 0.
        QTest::newRow("nan") << qQNaN() << qint64(0);
        QTest::newRow("infinite") << qInf() << qint64(0);
        QTest::newRow("too large") << 1e300 << qint64(0);
    }
    void truncation()
    {
        QFETCH(double, value);
        QFETCH(qint64, whole);
        QCOMPARE(Trunc(value), whole);
    }

    // A .dll ending, in lower or upper case, is exchanged for .so and "lib" is put in front. A
    // name already in that form passes unchanged.
    void libraryNames()
    {
        QCOMPARE(HostLibraryFileName("kvCommon.dll"), QString("libkvCommon.so"));
        QCOMPARE(HostLibraryFileName("CustForm.DLL"), QString("libCustForm.so"));
        QCOMPARE(HostLibraryFileName("libkvSkin.so"), QString("libkvSkin.so"));
    }

    // Found beside the executable; a pinned folder without it, a missing routine, or a path
    // instead of a name give nil.
    void libraryLookup()
    {
        const QString beside = QCoreApplication::applicationDirPath() + "/libkvCommon.so";
        if (!QFile::exists(beside))
            QSKIP("libkvCommon.so is not built beside the tests");
        QVERIFY(GetLibProcAddress("kvCommon.dll", "FillDictionaryToItems"));
        QVERIFY(!GetLibProcAddress("kvCommon.dll", "NoSuchRoutine"));
        QVERIFY(!GetLibProcAddress("NoSuchLib.dll", "FillDictionaryToItems"));
        // The file exists at this path, so the refusal comes from the path itself and not from a
        // failed search.
        QVERIFY(!GetLibProcAddress(beside, "FillDictionaryToItems"));
        QTemporaryDir empty;
        SetHostLibraryDir(empty.path());
        // The same routine was found a moment ago, so an earlier result must not be reused once
        // the folder has changed.
        QVERIFY(!GetLibProcAddress("kvCommon.dll", "FillDictionaryToItems"));
        SetHostLibraryDir(QCoreApplication::applicationDirPath());
        QVERIFY(GetLibProcAddress("kvCommon.dll", "FillDictionaryToItems"));
        // The pin is dropped first so that the environment variable alone decides in the next
        // check.
        SetHostLibraryDir(QString());
        qputenv("KV_HOSTLIB_DIR", empty.path().toLocal8Bit());
        QVERIFY(!GetLibProcAddress("kvCommon.dll", "FillDictionaryToItems"));
        qunsetenv("KV_HOSTLIB_DIR");
    }

    void bookPicker()
    {
        ScriptedHost host;
        // Each book is number, name and rights: 5 has 7, 8 has 4, and 12 has 1.
        host.SetBooks({{5, "基金五号", 7}, {8, "基金八号", 4}, {12, "管理十二", 1}});
        TkvComboBook cb;
        int changes = 0;
        cb.OnChange = [&](QObject*) { ++changes; };
        cb.SetBookType("管理账套+MOM账套");
        QCOMPARE(cb.Items().Count(), 3);
        QCOMPARE(cb.Value(), QString());
        QCOMPARE(cb.CurBookGrant(), -1);
        // The leading zero is dropped, so "08" selects book 8. The count of one change also shows
        // that filling the list raised no event.
        cb.SetValue("08");
        QCOMPARE(cb.Value(), QString("8"));
        QCOMPARE(cb.Text(), QString("基金八号"));
        QCOMPARE(cb.CurBookGrant(), 4);
        QCOMPARE(changes, 1);
        cb.SetValue("8");
        QCOMPARE(changes, 1);
        QCOMPARE(cb.GetBookGrant(5), 7);
        QCOMPARE(cb.GetBookGrant("12"), 1);
        // An unknown book has rights 0, whereas -1 from CurBookGrant means that no book is
        // selected.
        QCOMPARE(cb.GetBookGrant(99), 0);
        // Maintain entry: only books with the maintain right; rights stay known for all.
        cb.SetEntryID(1);
        // Bit 1 decides: 7 and 1 contain it and 4 does not, which leaves books 5 and 12.
        QCOMPARE(cb.Items().Count(), 2);
        QCOMPARE(cb.Value(), QString()); // book 8 may not be maintained
        QCOMPARE(cb.GetBookGrant(8), 4);
        cb.SetValue("12");
        cb.SetEntryID(0);
        QCOMPARE(cb.Value(), QString("12")); // still listed: kept
        cb.SetValue("x");
        QCOMPARE(cb.CurBookGrant(), -1);
        // The properties are looked up by name at run time, so the compiler would not notice one
        // that was renamed.
        for (const char* name : {"BookType", "EntryID", "ShowEditButton", "ShowAllSelect", "MultiSelect", "Value", "ReadOnly"})
            QVERIFY2(cb.metaObject()->indexOfProperty(name) >= 0, name);
    }

    void bookPickerWithoutHost()
    {
        TkvComboBook cb;
        cb.SetBookType("管理账套+MOM账套");
        QCOMPARE(cb.Items().Count(), 0);
        QCOMPARE(cb.CurBookGrant(), -1);
    }

    // The wait window is on screen as soon as the call returns, changes its text in place and
    // goes away on close.
    void waitWindow()
    {
        QVERIFY(!WaitFormWindow());
        bool ranInside = false; // a queued event must wait for the caller's loop
        // The timer fires only when an event loop runs. If ShowWaitForm processed events to get
        // itself painted, ranInside would already be true at the next check.
        QTimer::singleShot(0, [&] { ranInside = true; });
        ShowWaitForm("正在加载……");
        QVERIFY(!ranInside);
        QWidget* w = WaitFormWindow();
        QVERIFY(w && w->isVisible());
        QCOMPARE(w->findChild<QLabel*>()->text(), QString("正在加载……"));
        ShowWaitForm("正在导出……");
        QCOMPARE(WaitFormWindow(), w);
        QCOMPARE(w->findChild<QLabel*>()->text(), QString("正在导出……"));
        CloseWaitForm();
        QVERIFY(!WaitFormWindow());
        CloseWaitForm(); // twice is harmless
        // Running the loop now proves that the timer was really pending. It also lets it fire
        // while the local variable it refers to is still alive.
        QTRY_VERIFY(ranInside);
    }
};

KV_TEST_MAIN(tst_kvplLib)
#include "tst_kvplLib.moc"
