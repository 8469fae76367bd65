// The scripted business service the other tests talk to.
#include <QtTest>

#include "Dllinterface.h"
#include "ScriptedHost.h"
#include "TestMain.h"

class tst_scriptedhost : public QObject {
    Q_OBJECT
private slots:
    // A handler that scripts its own method anew ("answer once, then fail") finishes its
    // own answer; the next call gets the new script.
    void handlerRescriptsItself()
    {
        ScriptedHost host;
        host.Handle("Get_TAXss_List", [&host, first = QString("第一次的回答")](const QString&, QString& r, QString&) {
            host.Fail("Get_TAXss_List", "第二次失败");
            r = first;
            return 1;
        });
        Variant result;
        QString error;
        QCOMPARE(BussinessMethod(QString("Get_TAXss_List"), QString(), result, error), 1);
        QCOMPARE(result.ToString(), QString("第一次的回答"));
        QCOMPARE(BussinessMethod(QString("Get_TAXss_List"), QString(), result, error), -1);
        QCOMPARE(error, QString("第二次失败"));
        QCOMPARE(host.CallsTo("Get_TAXss_List").size(), 2);
    }

    // Unscripted methods fail with their name; the host is withdrawn when the script ends.
    void unscriptedAndLifetime()
    {
        {
            ScriptedHost host;
            Variant result;
            QString error;
            QCOMPARE(BussinessMethod(QString("Nope"), QString("<p/>"), result, error), -1);
            QCOMPARE(error, QString("未编排的业务方法：Nope"));
            QCOMPARE(host.Calls().size(), 1);
        }
        QVERIFY(!RegisteredHostServices());
    }
};

KV_TEST_MAIN(tst_scriptedhost)
#include "tst_scriptedhost.moc"
