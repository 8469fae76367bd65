#pragma once
// The main() of every test program: QTEST_MAIN, but on the platform's application object, so
// an exception that leaves an event handler is caught at the event loop as in the host.
//
//   KV_TEST_MAIN(tst_Something)        (QTEST_MAIN means the same in the test programs)
//
// Such an exception is reported through the message box, as the host reports it, when a test
// has a box hook installed (MsgBoxResponder answers it and records its text). Without one it
// fails the running test with the exception's message instead of opening a box nobody answers.

#include <QtTest>

#include "Application.h"

void InstallTestExceptionReport(TApplication& app);

// Every test program includes this header first (tests/CMakeLists.txt), so one written with
// QTEST_MAIN gets this main too.
#undef QTEST_MAIN
#define QTEST_MAIN(TestObject) KV_TEST_MAIN(TestObject)

#define KV_TEST_MAIN(TestObject)                                                                   \
    int main(int argc, char* argv[])                                                               \
    {                                                                                              \
        TApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        InstallTestExceptionReport(app);                                                           \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
