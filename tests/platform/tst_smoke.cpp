// The offscreen test platform starts and the forms' Windows faces resolve to the aliased
// Chinese faces.
#include <QApplication>
#include <QFontInfo>
#include <QtTest>
#include "TestMain.h"

// Qt Test runs the check once per row of the data slot, so each requested face passes or fails
// separately under its row name.
class tst_smoke : public QObject {
    Q_OBJECT
private slots:
    void windowsFacesResolve_data()
    {
        QTest::addColumn<QString>("face");
        QTest::addColumn<QString>("expected");
        QTest::newRow("宋体") << "宋体" << "Noto Serif CJK";
        QTest::newRow("SimSun") << "SimSun" << "Noto Serif CJK";
        QTest::newRow("NSimSun") << "NSimSun" << "Noto Serif CJK";
        QTest::newRow("新宋体") << "新宋体" << "Noto Serif CJK";
        // The only sans row, so one fallback family serving every face cannot pass the whole
        // table.
        QTest::newRow("MS Sans Serif") << "MS Sans Serif" << "Noto Sans CJK";
    }
    void windowsFacesResolve()
    {
        QFETCH(QString, face);
        QFETCH(QString, expected);
        QFont f(face);
        // QFontInfo gives the family actually matched, while QFont::family() would echo the
        // request; contains() also accepts a regional name such as "Noto Serif CJK SC".
        QVERIFY2(QFontInfo(f).family().contains(expected), qPrintable(QFontInfo(f).family()));
    }
};
KV_TEST_MAIN(tst_smoke)
#include "tst_smoke.moc"
