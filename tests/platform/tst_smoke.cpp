// The offscreen test platform starts and the aliased Chinese face resolves.
#include <QApplication>
#include <QFontInfo>
#include <QtTest>

class tst_smoke : public QObject {
    Q_OBJECT
private slots:
    void simsunResolvesToNotoSerif()
    {
        QFont f("宋体");
        QVERIFY2(QFontInfo(f).family().contains("Noto Serif CJK"), qPrintable(QFontInfo(f).family()));
    }
};
QTEST_MAIN(tst_smoke)
#include "tst_smoke.moc"
