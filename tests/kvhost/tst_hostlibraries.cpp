// The host service behind the real host libraries: kvplLib's business-method overloads, the
// operator and his rights, and kvCommon's dictionary and database date found by name.
#include <QDialog>
#include <QStandardPaths>
#include <QTest>

#include "Classes.h"
#include "Dllinterface.h"
#include "HostFixture.h"
#include "TestMain.h"

// Checks the libraries' free functions against a live host service. A new fixture is built before
// each test and its service registered, and the functions reach the service through that
// registration. The tests set the current user on the service first, because the answers depend on
// who asks. The kvCommon functions are looked up by name at run time, so their test skips itself
// when the library is absent.
class tst_HostLibraries : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { m_fixture = std::make_unique<HostFixture>(2); RegisterHostServices(&m_fixture->Service()); }
    // The registration holds a plain pointer into the fixture, so it is withdrawn before the
    // fixture is destroyed.
    void cleanup() { RegisterHostServices(nullptr); m_fixture.reset(); }
    void businessMethodOverloads();
    void operatorAndRights();
    void dictionaryAndDateThroughKvCommon();

private:
    std::unique_ptr<HostFixture> m_fixture;
};

void tst_HostLibraries::businessMethodOverloads()
{
    m_fixture->Service().SetCurrentUser(1);
    Variant result;
    QString error;
    // An accepted addition answers with a positive number, an accepted read with 0 and a refusal
    // with a negative one.
    QVERIFY(BussinessMethod(QString("Add_SUBINTR_Item"), HostFixture::SaveMessage(0, true), result, error) > 0);
    QCOMPARE(BussinessMethod(QString("Get_SUBINTR_List"), QString("<param ztbh=\"5\" date=\"20240101\" verify=\"1\"/>"),
                             result, error), 0);
    RecordsetPtr rs = XmlToRecordSet(result);
    QVERIFY(rs);
    QCOMPARE(rs->RecordCount(), 1);

    // The narrow form carries 8-bit text both ways, Chinese included.
    QByteArray narrowError;
    QCOMPARE(BussinessMethod(QByteArray("Get_Account_SysParam"),
                             QByteArray("<Param FundID=\"0\" Param=\"JCSZ_SUBINTSZSFFH\" Default=\"3\" Desc=\"\"/>"),
                             result, narrowError), 0);
    rs = XmlToRecordSet(result);
    QVERIFY(rs && rs->RecordCount() == 1);
    rs->MoveFirst();
    // The request offers 3 as its default, so 2 shows that the host's own value is answered.
    QCOMPARE(rs->Value(0).ToString(), QString("2"));
    QVERIFY(BussinessMethod(QByteArray("Verify_SUBINTR_Item"), QByteArray("<Params id=\"1\" ztbh=\"5\"/>"), result,
                            narrowError) < 0);
    QCOMPARE(QString::fromUtf8(narrowError), QString("您没有账套“基金五号”的复核权限"));
}

void tst_HostLibraries::operatorAndRights()
{
    m_fixture->Service().SetCurrentUser(3);
    QCOMPARE(CurrentUserID(), 3);
    QDialog window;
    QCOMPARE(GetFormGrantFunc(&window), 7);
}

void tst_HostLibraries::dictionaryAndDateThroughKvCommon()
{
    using FillFunc = int (*)(const char16_t*, TStrings*, TStrings*);
    using DateFunc = double (*)();
    // The casts are unchecked: both types have to match the exported functions exactly.
    auto fill = reinterpret_cast<FillFunc>(GetLibProcAddress("kvCommon.dll", "FillDictionaryToItems"));
    auto date = reinterpret_cast<DateFunc>(GetLibProcAddress("kvCommon.dll", "GetDatabaseDate"));
    if (!fill || !date)
        QSKIP("libkvCommon.so is not built beside the tests");
    m_fixture->Service().SetCurrentUser(1);
    TStringList values, items;
    QCOMPARE(fill(u"用户列表", &values, &items), 4);
    QCOMPARE(values.ToQStringList(), QStringList({"1", "2", "3", "4"}));
    QCOMPARE(items.ToQStringList(), QStringList({"制单员", "复核员", "主管", "查询员"}));
    // Emptied so that the next comparison sees only the second call's rows.
    values.Clear();
    items.Clear();
    QCOMPARE(fill(u"用户账套", &values, &items), 1);
    QCOMPARE(values.ToQStringList(), QStringList({"5"}));
    QCOMPARE(items.ToQStringList(), QStringList({"基金五号"}));

    const double now = AnswerTable::ToDateTime(QDateTime::currentDateTime());
    // Dates count in days, so 1/1440 allows one minute between the two clock readings.
    QVERIFY(qAbs(date() - now) < 1.0 / 1440);
}

KV_TEST_MAIN(tst_HostLibraries)
#include "tst_hostlibraries.moc"
