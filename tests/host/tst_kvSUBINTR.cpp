// The plug-in file the host loads: loading it opens the host's shared settings block (named by
// the host's process id), so lists paint in the host's colours from the start; unloading it
// closes the block again. Its three entry points carry their plain names.
#include <QCoreApplication>
#include <QFile>
#include <QTest>
#include <dlfcn.h>

#include "SharedColours.h"
#include "TestMain.h"
#include "kvPubUtils.h"

class tst_kvSUBINTR : public QObject {
    Q_OBJECT
private slots:
    void loadingOpensTheHostsBlockAndUnloadingClosesIt();
};

void tst_kvSUBINTR::loadingOpensTheHostsBlockAndUnloadingClosesIt()
{
    GridColours colours;
    colours.unverified = 0x00123456;
    SharedColours host(colours);
    QVERIFY2(host.Ok(), qPrintable(host.Error()));
    QVERIFY(!SharedSettingsOpen()); // linking the feature alone runs no start-up

    const QByteArray file = QFile::encodeName(QCoreApplication::applicationDirPath() + "/libkvSUBINTR.so");
    void* plugin = dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
    QVERIFY2(plugin, dlerror());
    QVERIFY(SharedSettingsOpen());
    TColor unverified = 0;
    QVERIFY(ReadSharedColor(ShmUnverifiedColor, unverified));
    QCOMPARE(unverified, TColor(0x00123456));
    for (const char* name : {"Show_SUBINTR", "SHOW_SUBINTRSZ", "dbsx"})
        QVERIFY2(dlsym(plugin, name), name);

    QCOMPARE(dlclose(plugin), 0);
    QVERIFY(!SharedSettingsOpen());
}

KV_TEST_MAIN(tst_kvSUBINTR)
#include "tst_kvSUBINTR.moc"
