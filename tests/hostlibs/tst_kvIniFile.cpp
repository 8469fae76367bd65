// The host's ini files: Windows-like look-up, nothing lost on writing, never a crash on reading.
#include <QFile>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

#include "kvIniFile.h"
#include "TestMain.h"

namespace {
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class tst_kvIniFile : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
    }

    void lookupIgnoresCase()
    {
        WriteFile(path("a.ini"), "; host settings\n[SysInfo]\nAccountDateStep = 2\nName=\"  quoted  \"\n[lastselect]\nKey=值\n");
        const TkvIniFile ini(path("a.ini"));
        QCOMPARE(ini.ReadInteger("sysinfo", "ACCOUNTDATESTEP", 0), 2);
        QCOMPARE(ini.ReadString("SYSINFO", "name", "-"), QString("  quoted  "));
        QCOMPARE(ini.ReadString("LastSelect", "key", "-"), QString("值"));
        QCOMPARE(ini.ReadString("LastSelect", "missing", "-"), QString("-"));
        QCOMPARE(ini.ReadSection("sysinfo"), QStringList({"AccountDateStep", "Name"}));
        int step = 0;
        QVERIFY(ReadIniValue(path("a.ini"), "SYSINFO", "accountdatestep", step));
        QCOMPARE(step, 2);
    }

    // Writing changes the one line (keeping the file's spelling of the key), adds keys at
    // the end of their section and new sections at the end; comments and order stay.
    void writeKeepsEverythingElse()
    {
        const QByteArray before = "; comment one\r\n[A]\r\nx=1\r\n# keep\r\ny=2\r\n\r\n[B]\r\nz=3\r\n";
        WriteFile(path("w.ini"), before);
        TkvIniFile ini(path("w.ini"));
        QVERIFY(ini.WriteString("a", "X", "10"));
        QVERIFY(ini.WriteInteger("a", "new", 5));
        QVERIFY(ini.WriteString("C", "k", "v"));
        QCOMPARE(ReadFile(path("w.ini")),
                 QByteArray("; comment one\r\n[A]\r\nx=10\r\n# keep\r\ny=2\r\nnew=5\r\n\r\n[B]\r\nz=3\r\n\r\n[C]\r\nk=v\r\n"));
        const TkvIniFile again(path("w.ini"));
        QCOMPARE(again.ReadInteger("A", "NEW", 0), 5);
        QVERIFY(again.ValueExists("c", "K"));
    }

    void deleteAndErase()
    {
        WriteFile(path("d.ini"), "[A]\nx=1\ny=2\n[B]\nz=3\n");
        TkvIniFile ini(path("d.ini"));
        QVERIFY(ini.DeleteKey("a", "X"));
        QVERIFY(ini.EraseSection("b"));
        QCOMPARE(ReadFile(path("d.ini")), QByteArray("[A]\ny=2\n"));
    }

    void gbkFileFallsBack()
    {
        QStringEncoder gbk("GB18030");
        QVERIFY(gbk.isValid());
        QByteArray bytes = "[LastSelect]\nBook=";
        bytes += QByteArray(gbk.encode(QStringLiteral("基金账套")));
        bytes += "\n";
        // A file that is neither UTF-8 nor GB18030 first: it must not spoil the next reading.
        WriteFile(path("neither.ini"), "[LastSelect]\nBook=\xff\x81");
        QCOMPARE(TkvIniFile(path("neither.ini")).ReadSections(), QStringList({"LastSelect"}));
        WriteFile(path("gbk.ini"), bytes);
        QCOMPARE(TkvIniFile(path("gbk.ini")).ReadString("LastSelect", "Book", ""), QString("基金账套"));
    }

    // Whatever does not read as the key leaves the caller's value as it was.
    void brokenInputReadsAsDefault_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not an integer") << QByteArray("[SysInfo]\nAccountDateStep=abc\n");
        QTest::newRow("key outside a section") << QByteArray("AccountDateStep=4\n");
        QTest::newRow("binary junk") << QByteArray("\x00\xff\xfe[Sys\x01Info\n=\n[\n]]]\n\xc3", 16);
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("unclosed section") << QByteArray("[SysInfo\nAccountDateStep=4\n");
    }
    void brokenInputReadsAsDefault()
    {
        QFETCH(QByteArray, content);
        WriteFile(path("broken.ini"), content);
        int step = 7;
        QVERIFY(!ReadIniValue(path("broken.ini"), "SysInfo", "AccountDateStep", step));
        QCOMPARE(step, 7);
        QVERIFY(!ReadIniValue(path("no-such-file.ini"), "SysInfo", "AccountDateStep", step));
        QCOMPARE(step, 7);
    }

    // A value with a line break would become two lines; it is written on one.
    void valueStaysOnOneLine()
    {
        TkvIniFile ini(path("nl.ini"));
        QVERIFY(ini.WriteString("LastSelect", "Filter", "a\nb=c\r\n[X]"));
        const TkvIniFile again(path("nl.ini"));
        QCOMPARE(again.ReadSections(), QStringList({"LastSelect"}));
        QCOMPARE(again.ReadSection("LastSelect"), QStringList({"Filter"}));
    }

    // What the operator typed (a filter value) reads back exactly, blanks and quotes included.
    void valueReadsBackAsWritten_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << "ABC";
        QTest::newRow("blanks around") << " 直销 ";
        QTest::newRow("single quotes") << "'ABC'";
        QTest::newRow("double quotes") << "\"ABC\"";
        QTest::newRow("two quotes") << "\"\"";
        QTest::newRow("one quote") << "'";
        QTest::newRow("quote inside") << "a\"b";
        QTest::newRow("empty") << "";
    }
    void valueReadsBackAsWritten()
    {
        QFETCH(QString, value);
        const QString file = path("typed.ini");
        QFile::remove(file);
        TkvIniFile ini(file);
        QVERIFY(ini.WriteString("LastSelect", "FieldValue1", value));
        QCOMPARE(ini.ReadString("LastSelect", "FieldValue1", "?"), value);
        QCOMPARE(TkvIniFile(file).ReadString("LastSelect", "FieldValue1", "?"), value);
        QVERIFY(ini.WriteString("LastSelect", "FieldValue1", value)); // replacing in place
        QCOMPARE(TkvIniFile(file).ReadString("LastSelect", "FieldValue1", "?"), value);
    }

    // A file saved and read again gives back every section, key and value it showed before,
    // whatever odd start it had (editors that add a byte-order mark to one already there).
    void savedFileReadsBackTheSame_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("three marks, open quote") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF\xEF\xBB\xBF[LastSelect]\nFilter=\"");
        QTest::newRow("two marks, CRLF") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF[SysInfo]\r\nAccountDateStep=1\r\n");
        QTest::newRow("mark as GB18030") << QByteArray("\x84\x31\x95\x33[SysInfo]\nBook=\xbb\xf9\xbd\xf0\n");
        QTest::newRow("lone carriage returns") << QByteArray("[A]\r\r\nx=1\r\r\n[B]\ry=2\n");
    }
    void savedFileReadsBackTheSame()
    {
        QFETCH(QByteArray, content);
        const QString file = path("round.ini");
        WriteFile(file, content);
        const auto state = [](const TkvIniFile& ini) {
            QStringList out;
            for (const QString& s : ini.ReadSections()) {
                out << "[" + s + "]";
                for (const QString& k : ini.ReadSection(s))
                    out << k + "=" + ini.ReadString(s, k, "?");
            }
            return out;
        };
        TkvIniFile ini(file);
        QVERIFY(ini.WriteString("LastSelect", "FieldValue1", "甲"));
        QCOMPARE(state(TkvIniFile(file)), state(ini));
        QCOMPARE(TkvIniFile(file).ReadSections().filter("LastSelect", Qt::CaseInsensitive).size(), 1);
    }

    // A name that would come back as a comment, a section or another key is not written.
    void namesThatCannotReadBackAreRefused()
    {
        const QString file = path("names.ini");
        WriteFile(file, "[A]\nx=1\n");
        TkvIniFile ini(file);
        for (const char* key : {"", "  ", "a=b", "[x]", ";c", "#c", "a\nb"})
            QVERIFY2(!ini.WriteString("A", QString::fromUtf8(key), "v"), key);
        QVERIFY(!ini.WriteString("a\nb", "k", "v"));
        QVERIFY(!ini.WriteString("A", QString(QChar(0xD800)), "v"));
        QVERIFY(!ini.WriteString("A", QChar(0xFEFF) + QString("k"), "v")); // a first line's mark is the file's
        QCOMPARE(ReadFile(file), QByteArray("[A]\nx=1\n"));
        // Blanks around a name are not part of it, on writing and on reading alike.
        QVERIFY(ini.WriteString(" A ", " y ", "2"));
        QCOMPARE(ini.ReadString("A ", " Y", "?"), QString("2"));
        QCOMPARE(ReadFile(file), QByteArray("[A]\nx=1\ny=2\n"));
        // Half a surrogate pair cannot be stored as UTF-8: it is kept as U+FFFD.
        QVERIFY(ini.WriteString("A", "z", QString(QChar(0xDC00)) + "b"));
        QCOMPARE(TkvIniFile(file).ReadString("A", "z", "?"), QString(QChar(0xFFFD)) + "b");
        QCOMPARE(ini.ReadString("A", "z", "?"), QString(QChar(0xFFFD)) + "b");
    }

    // The host's first start makes the file with its sections; a file already there, whatever
    // it holds, is left alone.
    void createMakesOnlyAMissingFile()
    {
        const QString fresh = m_dir.filePath("first/start/kvhost.ini");
        QVERIFY(CreateIniFile(fresh, {"SysInfo", "LastSelect"}));
        QCOMPARE(ReadFile(fresh), QByteArray("[SysInfo]\n\n[LastSelect]\n"));
        QCOMPARE(TkvIniFile(fresh).ReadSections(), QStringList({"SysInfo", "LastSelect"}));
        WriteFile(fresh, "[Other]\nx=1\n");
        QVERIFY(CreateIniFile(fresh, {"SysInfo"}));
        QCOMPARE(ReadFile(fresh), QByteArray("[Other]\nx=1\n"));
        QVERIFY(!CreateIniFile(QString(), {"SysInfo"}));
    }

    void settingsFileIsPerUserAndOverridable()
    {
        const QString def = IniFilename();
        QVERIFY2(def.endsWith(".ini"), qPrintable(def));
        QVERIFY(def.startsWith(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)));
        SetIniFilenameOverride(path("mine.ini"));
        QCOMPARE(IniFilename(), path("mine.ini"));
        SetIniFilenameOverride(QString());
        QCOMPARE(IniFilename(), def);
        // The folder of a first save is made on the way.
        TkvIniFile deep(m_dir.filePath("sub/dir/x.ini"));
        QVERIFY(deep.WriteString("S", "k", "v"));
        QVERIFY(QFile::exists(m_dir.filePath("sub/dir/x.ini")));
    }
};

KV_TEST_MAIN(tst_kvIniFile)
#include "tst_kvIniFile.moc"
