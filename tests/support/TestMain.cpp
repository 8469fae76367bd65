/*
 * Looks for a box hook at each exception, not at installation, since hooks come and go while the
 * tests run.
 */
#include "TestMain.h"

void InstallTestExceptionReport(TApplication& app)
{
    app.OnException = [&app](const QString& message) {
        if (MsgBoxHookInstalled()) {
            app.ShowException(message);
            return;
        }
        const QByteArray text = QStringLiteral("exception reached the event loop: %1").arg(message).toUtf8();
        QTest::qFail(text.constData(), __FILE__, __LINE__);
    };
}
