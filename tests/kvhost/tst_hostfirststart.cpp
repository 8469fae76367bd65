// The host's first start on a fresh account: its settings file exists before the first window,
// so what the operator's dialogs remember (the last filter) is kept from the first use on.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "kvIniFile.h"

class tst_HostFirstStart : public QObject {
    Q_OBJECT
private slots:
    void createsItsSettingsFile()
    {
        const QString kvhost = QCoreApplication::applicationDirPath() + "/kvhost";
        if (!QFile::exists(kvhost))
            QSKIP("kvhost is not built beside the tests");
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString settings = home.filePath("config/kvhost/kvhost.ini");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        QProcess host;
        host.setProcessEnvironment(env);
        host.start(kvhost, {"--db", home.filePath("host.sqlite")});
        QVERIFY(host.waitForStarted());
        // The host waits at its log-in; the file is there by then.
        QElapsedTimer waited;
        waited.start();
        while (!QFile::exists(settings) && waited.elapsed() < 15000 && host.state() == QProcess::Running)
            QTest::qWait(50);
        host.kill();
        host.waitForFinished();
        QVERIFY2(QFile::exists(settings), qPrintable(host.readAllStandardError()));
        const TkvIniFile ini(settings);
        QVERIFY(ini.SectionExists("SysInfo"));
        QVERIFY(ini.SectionExists("LastSelect"));
    }
};

QTEST_MAIN(tst_HostFirstStart)
#include "tst_hostfirststart.moc"
