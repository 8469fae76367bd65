// The plug-in's shared services: dictionaries, account date, system parameters, the shared
// colour block and skinning.
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QStandardPaths>
#include <QtTest>

#include "DateUtils.h"
#include "Dllinterface.h"
#include "MsgBoxResponder.h"
#include "RowsetBuilder.h"
#include "ScriptedHost.h"
#include "kvPubUtils.h"

#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include "TestMain.h"

namespace {
// Builds n dictionary rows of code and name, such as {"2", "名称2"}. With n = 0 the rowset has
// columns but no rows.
QList<QList<Variant>> Entries(int n)
{
    QList<QList<Variant>> rows;
    for (int i = 1; i <= n; ++i)
        rows.append({QString::number(i), QStringLiteral("名称%1").arg(i)});
    return rows;
}

// A block name no other test run uses.
qint64 UniqueHandle()
{
    // The process id keeps parallel runs apart and the counter keeps the tests of one run apart:
    // process 4321 gets 4321001, then 4321002. Up to 999 handles fit before the range of the next
    // process id begins.
    static int n = 0;
    return qint64(getpid()) * 1000 + (++n);
}
} // namespace

class tst_kvPubUtils : public QObject {
    Q_OBJECT
    QString m_ini;

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        m_ini = HostExeIniFileName();
        // cleanup() deletes this file after each test, so one that is already there must stop the
        // run before it is read as test input or removed.
        QVERIFY(!QFile::exists(m_ini));
    }
    void cleanup()
    {
        // Runs after each test, failed ones too. The settings file, the library directory and the
        // shared block belong to the whole process, so anything left behind would change the
        // result of the next test.
        QFile::remove(m_ini);
        SetHostLibraryDir(QString());
        CloseSharedSettings();
    }

    void iniLiesBesideTheExecutable()
    {
        QCOMPARE(m_ini, QCoreApplication::applicationDirPath() + "/tst_kvPubUtils.ini");
    }

    void fillDictionary_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("entries");
        QTest::addColumn<bool>("addAll");
        QTest::addColumn<Variant>("prefix");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("items");
        // The prefix has three states: a Boolean decides by itself, while Null, like a value of
        // another type, leaves the decision to the dictionary's name.
        const Variant null = Variant::Null();
        // The row for "all" is worth offering only when there is a choice, so it needs addAll and
        // at least two entries.
        QTest::newRow("one entry gets no all row") << "用户列表" << 1 << true << null
                                                  << QStringList{"1"} << QStringList{"名称1"};
        QTest::newRow("two entries get the all row") << "用户列表" << 2 << true << null
            << QStringList{"0", "1", "2"} << QStringList{"<全部>", "名称1", "名称2"};
        QTest::newRow("book dictionary prefixes codes") << "基金账套" << 2 << false << null
            << QStringList{"1", "2"} << QStringList{"1_名称1", "2_名称2"};
        // The "0" row is added without a prefix: it reads "<全部>" and not "0_<全部>", although the
        // delivered names around it carry their codes.
        QTest::newRow("prefix and all") << "管理账套" << 2 << true << null
            << QStringList{"0", "1", "2"} << QStringList{"<全部>", "1_名称1", "2_名称2"};
        // The trailing space makes this a different name, so the codes are not put in front.
        QTest::newRow("name compared exactly") << "基金账套 " << 1 << false << null
            << QStringList{"1"} << QStringList{"名称1"};
        QTest::newRow("Boolean true prefixes any dictionary") << "用户列表" << 1 << false << Variant(true)
            << QStringList{"1"} << QStringList{"1_名称1"};
        QTest::newRow("Boolean false wins over the name") << "用户账套" << 1 << false << Variant(false)
            << QStringList{"1"} << QStringList{"名称1"};
        QTest::newRow("non-Boolean decides by name") << "用户账套" << 1 << false << Variant("yes")
            << QStringList{"1"} << QStringList{"1_名称1"};
        QTest::newRow("empty dictionary") << "用户列表" << 0 << true << null << QStringList{} << QStringList{};
    }
    void fillDictionary()
    {
        QFETCH(QString, name);
        QFETCH(int, entries);
        QFETCH(bool, addAll);
        QFETCH(Variant, prefix);
        QFETCH(QStringList, values);
        QFETCH(QStringList, items);
        ScriptedHost host;
        host.Answer("Get_Dictionary", MakeRowsetXml({"vc_code", "vc_name"}, Entries(entries)));
        TStringList v, i;
        QStringList notified;
        // Both handlers write to the same list, so it records the order of the notifications as
        // well as their number.
        i.OnChange = [&](QObject*) { notified << "items"; };
        v.OnChange = [&](QObject*) { notified << "values"; };
        // The result counts the entries the host delivered and not the lines in the lists: two
        // entries with the "all" row give 2, though each list then holds three lines.
        QCOMPARE(FillDictionaryEx(name, &v, &i, addAll, prefix), entries);
        QCOMPARE(v.ToQStringList(), values);
        QCOMPARE(i.ToQStringList(), items);
        // One notification per list for the whole fill, the items' update ending first.
        QCOMPARE(notified, entries > 0 ? QStringList({"items", "values"}) : QStringList());
    }

    void fillDictionaryDefaults()
    {
        ScriptedHost host;
        host.Answer("Get_Dictionary", MakeRowsetXml({"vc_code", "vc_name"}, Entries(2)));
        TStringList v, i;
        // The short form adds no "all" row even for two entries, and with this name no codes
        // either.
        QCOMPARE(FillDictionary("用户列表", &v, &i), 2);
        QCOMPARE(i.ToQStringList(), QStringList({"名称1", "名称2"}));
        QCOMPARE(host.Calls().last().params, QString("<Param Name=\"用户列表\"/>"));
    }

    // Lists that already hold entries get the codes put before the delivered names, not
    // before the old ones.
    void prefixTouchesOnlyDeliveredEntries()
    {
        ScriptedHost host;
        host.Answer("Get_Dictionary", MakeRowsetXml({"vc_code", "vc_name"}, Entries(2)));
        TStringList v, i;
        v.Add("9");
        i.Add("旧");
        // The old entry sits at index 0, so prefixing has to start at index 1 and pair "1" with
        // 名称1. Starting at 0 would change 旧 and shift the codes against the names.
        QCOMPARE(FillDictionaryEx("基金账套", &v, &i, false, Variant::Null()), 2);
        QCOMPARE(i.ToQStringList(), QStringList({"旧", "1_名称1", "2_名称2"}));
    }

    void missingLibraryFillsNothing()
    {
        ScriptedHost host;
        // The host has a usable answer ready, so the result 0 can be put down to the missing
        // library, and the empty call list confirms that the host was never asked.
        host.Answer("Get_Dictionary", MakeRowsetXml({"vc_code", "vc_name"}, Entries(2)));
        SetHostLibraryDir(QDir::tempPath() + "/no-such-kv-dir");
        TStringList v, i;
        v.Add("keep");
        QCOMPARE(FillDictionaryEx("用户列表", &v, &i, true, Variant::Null()), 0);
        QCOMPARE(v.ToQStringList(), QStringList({"keep"}));
        QCOMPARE(i.Count(), 0);
        QVERIFY(host.Calls().isEmpty());
        // Date-times count in days, so 1.0 / 24 is one hour, ample room for the time that passes
        // between the two readings.
        const double now = Now();
        QVERIFY(qAbs(DatabaseDate() - now) < 1.0 / 24); // the local clock
    }

    // A step that is no whole number of days within ten years either way, or that would give
    // no valid date, is a mistake in the file: the account date is the database's day.
    void accountDate_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("database");
        // The number of days expected to take effect, which is 0 wherever the step in the file is
        // rejected.
        QTest::addColumn<int>("days");
        // Two days before March in a leap year: step 2 passes over 29 February and gives
        // 2024-03-01, step -1 gives 2024-02-27.
        const QString d = "2024-02-28T10:30:00";
        QTest::newRow("step 2") << QByteArray("[SysInfo]\nAccountDateStep=2\n") << d << 2;
        // Section and key are written in small letters here and must still be found.
        QTest::newRow("step -1") << QByteArray("[sysinfo]\naccountdatestep=-1\n") << d << -1;
        QTest::newRow("no file") << QByteArray() << d << 0;
        QTest::newRow("no key") << QByteArray("[SysInfo]\nOther=3\n") << d << 0;
        QTest::newRow("not a number") << QByteArray("[SysInfo]\nAccountDateStep=two\n") << d << 0;
        // The limit itself is allowed: 3660 is ten times 366 and counts in full, while 3661 is
        // ignored altogether and not cut down to 3660.
        QTest::newRow("ten years on") << QByteArray("[SysInfo]\nAccountDateStep=3660\n") << d << 3660;
        QTest::newRow("ten years back") << QByteArray("[SysInfo]\nAccountDateStep=-3660\n") << d << -3660;
        QTest::newRow("beyond ten years") << QByteArray("[SysInfo]\nAccountDateStep=3661\n") << d << 0;
        QTest::newRow("beyond ten years back") << QByteArray("[SysInfo]\nAccountDateStep=-3661\n") << d << 0;
        QTest::newRow("three million") << QByteArray("[SysInfo]\nAccountDateStep=3000000\n") << d << 0;
        // Without dashes the text does read as a whole number, so the range check rejects it; with
        // dashes, in the next row, it is no number at all.
        QTest::newRow("a date typed") << QByteArray("[SysInfo]\nAccountDateStep=20240105\n") << d << 0;
        QTest::newRow("a date with dashes") << QByteArray("[SysInfo]\nAccountDateStep=2024-01-05\n") << d << 0;
        QTest::newRow("a fraction") << QByteArray("[SysInfo]\nAccountDateStep=2.5\n") << d << 0;
        // The step is small enough, but 30 December 9999 plus 3 passes the last valid date, 31
        // December 9999. The result is the database's day itself and not the last date possible.
        QTest::newRow("past the last date") << QByteArray("[SysInfo]\nAccountDateStep=3\n") << "9999-12-30T08:00:00" << 0;
    }
    void accountDate()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, database);
        QFETCH(int, days);
        // Empty bytes mean that no file is written at all, which is the "no file" row. The QFile
        // lives inside this block, so it is closed before GetAccountDate reads the settings.
        if (!ini.isEmpty()) {
            QFile f(m_ini);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(ini);
        }
        ScriptedHost host;
        host.Answer("Get_DatabaseDate", MakeRowsetXml({"d_date:date"}, {{database}}));
        // The database answers with a time of day, 10:30 for instance. DateOf cuts it off, because
        // the account date is a whole day.
        const TDateTime day = DateOf(StrToDateTime(database));
        const TDateTime got = GetAccountDate();
        QCOMPARE(got, day + days);
        // The date every form shows it with.
        QCOMPARE(DateToStr(got), DateToStr(day + days));
    }

    void querySysParam()
    {
        ScriptedHost host;
        host.Answer("Get_Account_SysParam", MakeRowsetXml({"vc_value", "vc_other"}, {{"2", "x"}, {"1", "y"}}));
        QString value;
        // The name is given in small letters and goes out in capitals, as the recorded request
        // shows.
        QCOMPARE(QuerySysParam(0, "jcsz_subintszsffh", "3", value), 0);
        QCOMPARE(value, QString("2")); // first field of the first row
        QCOMPARE(host.Calls().last().params,
                 QString("<Param FundID=\"0\" Param=\"JCSZ_SUBINTSZSFFH\" Default=\"3\" Desc=\"\"/>"));
        QVERIFY(!host.Calls().last().wide);

        // No row at all means the parameter is not set, so the caller's default applies. In the
        // next case a row is there but its value is null, which counts as set and gives an empty
        // text. An empty answer gives the default again.
        host.Answer("Get_Account_SysParam", MakeRowsetXml({"vc_value"}, {}));
        GetSysParam(0, "JCSZ_SUBINTSZSFFH", "3", value);
        QCOMPARE(value, QString("3"));
        host.Answer("Get_Account_SysParam", MakeRowsetXml({"vc_value"}, {{Variant::Null()}}));
        GetSysParam(0, "JCSZ_SUBINTSZSFFH", "3", value);
        QCOMPARE(value, QString(""));
        host.Answer("Get_Account_SysParam", "");
        GetSysParam(0, "JCSZ_SUBINTSZSFFH", "3", value);
        QCOMPARE(value, QString("3"));
        // A default with markup stays one attribute.
        GetSysParam(7, "p", "a\"b&c", value);
        QCOMPARE(host.Calls().last().params, QString("<Param FundID=\"7\" Param=\"P\" Default=\"a&quot;b&amp;c\" Desc=\"\"/>"));
    }

    void querySysParamFailure()
    {
        ScriptedHost host;
        MsgBoxResponder boxes;
        boxes.Answer(IDOK);
        host.Fail("Get_Account_SysParam", "参数表不存在", -3);
        // The variable starts with a value that is neither the default nor an answer, so the
        // comparison with "3" proves that a failed call still writes the default. The host's own
        // code, -3, is passed through as the result.
        QString value = "old";
        QCOMPARE(QuerySysParam(0, "X", "3", value), -3);
        QCOMPARE(value, QString("3"));
        QCOMPARE(boxes.Count(), 1);
        QCOMPARE(boxes.Last().text, QString("参数表不存在"));
        QCOMPARE(boxes.Last().caption, QString("获取参数"));
        QCOMPARE(boxes.Last().flags, 48);
        host.Fail("Get_Account_SysParam", "", -1);
        QCOMPARE(QuerySysParam(0, "X", "3", value), -1);
        QCOMPARE(boxes.Count(), 1); // no box for an empty error text
        // An answer that does not read keeps the default and says why.
        boxes.SetDefaultAnswer(IDOK);
        int shown = boxes.Count();
        // Two unreadable answers: one is not well-formed XML, the other is a rowset whose
        // vc_value= has been renamed to vc_other=. Both must end in -1, the default and one
        // message box.
        for (const QString& answer : {QString("<oops>"), MakeRowsetXml({"vc_value"}, {{"2"}}).replace("vc_value=", "vc_other=")}) {
            host.Answer("Get_Account_SysParam", answer);
            value = "old";
            QCOMPARE(QuerySysParam(0, "X", "3", value), -1);
            QCOMPARE(value, QString("3"));
            // The counter goes up by one with each pass, so a missing box fails here just as a
            // second one would.
            QCOMPARE(boxes.Count(), ++shown);
            QVERIFY2(boxes.Last().text.startsWith("主机的应答无法读取："), qPrintable(boxes.Last().text));
            QCOMPARE(boxes.Last().caption, QString("获取参数"));
            QCOMPARE(boxes.Last().flags, 48);
        }
    }

    // The colours come from the host's block, little-endian, at their offsets; a second open
    // keeps the first mapping.
    void sharedColours()
    {
        const qint64 handle = UniqueHandle();
        const QByteArray name = SharedSettingsName(handle).toLatin1();
        QCOMPARE(QString(name), QString("/GlobalMemoryVariantOf%1").arg(handle));
        // The test plays the host and creates the block itself. O_EXCL makes this fail if the name
        // is already taken, so no leftover content can get into the result.
        const int fd = shm_open(name.constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
        QVERIFY(fd >= 0);
        // A new shared memory object has length zero. It must be sized before the mapping is used,
        // since touching pages beyond its end raises a bus error; the added bytes read as zero.
        QCOMPARE(ftruncate(fd, SharedSettingsSize), 0);
        auto* host = static_cast<unsigned char*>(mmap(nullptr, SharedSettingsSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
        QVERIFY(host != MAP_FAILED);
        const unsigned char unverified[4] = {0x00, 0x00, 0xFF, 0x00}; // 0x00FF0000, blue
        std::memcpy(host + ShmUnverifiedColor, unverified, 4);
        // Lowest byte first, so 11 22 33 00 in memory is the colour 0x00332211. The four bytes are
        // copied with memcpy, which works at whatever offset the colour has.
        const unsigned char row[4] = {0x11, 0x22, 0x33, 0x00};
        std::memcpy(host + ShmRowColor, row, 4);

        TSharedGridColors colors;
        // With no block open the read reports failure, so a caller can tell "no colours" from
        // colours that are all zero.
        QVERIFY(!ReadSharedGridColors(colors));
        OpenSharedSettings(handle);
        QVERIFY(SharedSettingsOpen());
        // The second handle names a different, empty block. Had it replaced the mapping, the
        // colours below would come back as 0.
        OpenSharedSettings(UniqueHandle()); // does nothing while open
        QVERIFY(ReadSharedGridColors(colors));
        QCOMPARE(colors.Row, TColor(0x00332211));
        QCOMPARE(colors.Unverified, TColor(0x00FF0000));
        QCOMPARE(colors.EvenRow, TColor(0));
        // Only the lowest byte is changed, so the colour becomes 0x7F. The next read must see it
        // without a new open, which shows that the colours are read from the mapping each time and
        // not kept from an earlier read.
        host[ShmSelectedColor] = 0x7F; // the host changes it while the plug-in runs
        QVERIFY(ReadSharedGridColors(colors));
        QCOMPARE(colors.Selected, TColor(0x7F));
        TColor c;
        QVERIFY(!ReadSharedColor(350, c)); // beyond the block
        CloseSharedSettings();
        QVERIFY(!SharedSettingsOpen());
        // A shared memory name outlives the process that made it, so the test removes its mapping,
        // its descriptor and the name as well.
        munmap(host, SharedSettingsSize);
        close(fd);
        shm_unlink(name.constData());
    }

    // The first to open makes a zero-filled block; one the host left too short is grown, not read past.
    void blockCreatedWhenAbsent()
    {
        const qint64 handle = UniqueHandle();
        const QByteArray name = SharedSettingsName(handle).toLatin1();
        OpenSharedSettings(handle);
        // The colours start at 1 to 4, so the zeros checked below must have been read from the
        // block and are not simply untouched fields.
        TSharedGridColors colors{1, 2, 3, 4};
        QVERIFY(ReadSharedGridColors(colors));
        QCOMPARE(colors.Row + colors.EvenRow + colors.Selected + colors.Unverified, TColor(0));
        CloseSharedSettings();
        QVERIFY(shm_open(name.constData(), O_RDONLY, 0) < 0); // ours, and gone with us

        // The same name can be created again with O_EXCL only because closing removed the first
        // block. This time it exists beforehand, with 16 bytes.
        const int fd = shm_open(name.constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
        QCOMPARE(ftruncate(fd, 16), 0);
        OpenSharedSettings(handle);
        QVERIFY(ReadSharedGridColors(colors));
        QCOMPARE(colors.Unverified, TColor(0));
        CloseSharedSettings();
        close(fd);
        shm_unlink(name.constData());
    }

    // When the system refuses the block, the error says so with the system's reason. A
    // directory in the block's place makes opening it fail for any user.
    void blockThatCannotBeOpened()
    {
        const qint64 handle = UniqueHandle();
        // On Linux the shared memory objects appear as files under /dev/shm. The block's name
        // starts with a slash, so simple joining gives the full path.
        const QString inPlace = "/dev/shm" + SharedSettingsName(handle);
        if (!QDir().mkpath(inPlace))
            QSKIP("no /dev/shm to put a directory in");
        const QByteArray name = SharedSettingsName(handle).toLatin1();
        QVERIFY(shm_open(name.constData(), O_RDWR, 0) < 0);
        // The same failure is provoked by hand to learn the system's wording. errno has to be read
        // straight after the failed call, before another call can overwrite it.
        const QString reason = QString::fromLocal8Bit(strerror(errno));
        QString message;
        try {
            OpenSharedSettings(handle);
        } catch (const ESharedSettingsError& e) {
            message = e.Message();
        }
        // The directory goes before the checks, because a failed check returns at once and would
        // leave it behind. If nothing was thrown, message is still empty and the first check
        // fails.
        QDir().rmdir(inPlace);
        QVERIFY2(message.contains(reason), qPrintable(message));
        QVERIFY(message.contains(SharedSettingsName(handle)));
        QVERIFY(!SharedSettingsOpen());
    }

    // Skinning runs only with the host library present and the block open.
    void skinDialog()
    {
        QDialog dlg;
        // Serves as a marker: a dialog that SkinDialog has worked on carries this 13 point size.
        const QFont hostFont("宋体", 13);
        const QFont before = QApplication::font();
        QApplication::setFont(hostFont);
        SkinDialog(&dlg, 0);
        // Qt sets WA_SetFont once a widget has been given a font of its own, so the flag shows
        // whether SkinDialog acted, whatever the font looks like.
        QVERIFY(!dlg.testAttribute(Qt::WA_SetFont)); // block closed: nothing done
        // From here the block stays open and only the library changes, first missing and then
        // present, so each condition is tested by itself.
        OpenSharedSettings(UniqueHandle());
        SetHostLibraryDir(QDir::tempPath() + "/no-such-kv-dir");
        SkinDialog(&dlg, 0);
        QVERIFY(!dlg.testAttribute(Qt::WA_SetFont)); // library missing: nothing done
        SetHostLibraryDir(QString());
        SkinDialog(&dlg, 0);
        QVERIFY(dlg.testAttribute(Qt::WA_SetFont));
        QCOMPARE(dlg.font().pointSize(), 13);
        // The application font is shared by the whole process and has to be put back for the tests
        // that follow.
        QApplication::setFont(before);
    }

    // Every row in the host's order: the codes are texts and are not sorted.
    void securityTypesKeepTheirOrder()
    {
        // "11" stands before "10", and "8" and "9" come after "15", so sorting by text or by
        // number would break this list.
        const QList<QPair<QString, QString>> expected = {
            {"1", "股票"}, {"2", "债券"}, {"3", "回购"}, {"4", "基金"},
            {"5", "权证"}, {"6", "股指期货"}, {"7", "商品期货"}, {"11", "理财产品"},
            {"10", "期权"}, {"14", "商品现货"}, {"15", "债券预发行"}, {"8", "外汇期货"},
            {"9", "国债期货"}, {"12", "股票期权"}, {"13", "指数期权"}, {"16", "个股期权"},
        };
        // The size is compared first; a shorter table stops the test here, before the loop reads
        // past its end.
        QCOMPARE(SecurityTypes.size(), size_t(expected.size()));
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(SecurityTypes[size_t(i)].Key, expected[i].first);
            QCOMPARE(SecurityTypes[size_t(i)].Value, expected[i].second);
        }
    }
};

KV_TEST_MAIN(tst_kvPubUtils)
#include "tst_kvPubUtils.moc"
