// The application's exception handler: an exception that leaves a click, a key, a timer or a
// queued call is shown in the error box with its message, and the program goes on.

#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "Forms.h"
#include "Keys.h"
#include "ModalDriver.h"
#include "MsgBoxResponder.h"
#include "Recordset.h"
#include "RowsetBuilder.h"
#include "StdCtrls.h"
#include "TestMain.h"
#include "kvComboBoxValueEn.h"

namespace {
// An edit that fails on one key, as a handler whose data is missing does.
class FailingEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_F2)
            throw EDatabaseError(QStringLiteral("未找到字段『vc_name』"));
        QLineEdit::keyPressEvent(event);
    }
};
} // namespace

class tst_Application : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(TApplication::Instance(), "the test program runs on the platform's application object");
        QCoreApplication::setApplicationName("kvtest");
        QApplication::setApplicationDisplayName(QStringLiteral("基金估值核算系统"));
    }
    void cleanup() { QVERIFY2(NoTopLevelLeft(), qPrintable(VisibleTopLevels().join(", "))); }

    // A click whose handler throws: one error box with the message under the application's
    // title; the form stays open, and the next click and the typing after it still work.
    void clickShowsTheMessageAndGoesOn()
    {
        MsgBoxResponder boxes;
        boxes.Answer(IDOK);
        TForm form;
        form.resize(300, 100);
        auto* failing = new TButton(&form);
        failing->setGeometry(10, 10, 80, 25);
        failing->OnClick = [](QObject*) { throw EDatabaseError(QStringLiteral("筛选条件『a = %1』有误")); };
        auto* working = new TButton(&form);
        working->setGeometry(100, 10, 80, 25);
        int clicks = 0;
        working->OnClick = [&](QObject*) { ++clicks; };
        auto* edit = new QLineEdit(&form);
        edit->setGeometry(10, 50, 100, 21);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        QTest::mouseClick(failing, Qt::LeftButton);
        QCOMPARE(boxes.Count(), 1);
        QCOMPARE(boxes.Last().text, QStringLiteral("筛选条件『a = %1』有误"));
        QCOMPARE(boxes.Last().caption, QStringLiteral("基金估值核算系统"));
        QCOMPARE(boxes.Last().flags, MB_OK | MB_ICONERROR);
        QVERIFY(form.isVisible());

        QTest::mouseClick(working, Qt::LeftButton);
        QCOMPARE(clicks, 1);
        edit->setFocus();
        QTest::keyClicks(edit, "1.5");
        QCOMPARE(edit->text(), QString("1.5"));
        QCOMPARE(boxes.Count(), 1);
        form.close();
    }

    // A key, a timer and a queued call that throw reach the same box; a value that is not a
    // standard exception gets a fixed message.
    void keysTimersAndQueuedCalls()
    {
        MsgBoxResponder boxes;
        boxes.SetDefaultAnswer(IDOK);
        TForm form;
        auto* edit = new FailingEdit(&form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_F2);
        QCOMPARE(boxes.Count(), 1);
        QCOMPARE(boxes.Last().text, QStringLiteral("未找到字段『vc_name』"));
        QTest::keyClicks(edit, "ab");
        QCOMPARE(edit->text(), QString("ab"));

        QTimer::singleShot(0, &form, [] { throw std::runtime_error("计时器出错"); });
        QTRY_COMPARE(boxes.Count(), 2);
        QCOMPARE(boxes.Last().text, QStringLiteral("计时器出错"));

        QMetaObject::invokeMethod(&form, [] { throw 42; }, Qt::QueuedConnection);
        QTRY_COMPARE(boxes.Count(), 3);
        QCOMPARE(boxes.Last().text, QStringLiteral("发生未知错误"));
        QCOMPARE(boxes.Last().flags, MB_OK | MB_ICONERROR);
        form.close();
    }

    // Inside a modal dialog the box appears over it and the dialog keeps running until the
    // operator closes it: its modal result is the one the operator chose after the error.
    void modalDialogSurvivesItsHandler()
    {
        MsgBoxResponder boxes;
        boxes.Answer(IDOK);
        TForm dialog;
        auto* ok = new TButton(&dialog);
        ok->setObjectName("ok");
        int attempts = 0;
        ok->OnClick = [&](QObject*) {
            if (++attempts == 1)
                throw EDatabaseError(QStringLiteral("保存失败"));
            dialog.setModalResult(mrOk);
        };
        ModalDriver driver([&](QWidget*) {
            QTest::mouseClick(ok, Qt::LeftButton);
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        QCOMPARE(dialog.ShowModal(), int(mrOk));
        QVERIFY(driver.Closed());
        QCOMPARE(attempts, 2);
        QCOMPARE(boxes.Count(), 1);
        QCOMPARE(boxes.Last().text, QStringLiteral("保存失败"));
    }

    // The operator types into a searchable box whose display field the rows lack: the data
    // set's error is shown, and the window, the box and the next field go on working.
    void searchWithAMissingFieldIsShown()
    {
        MsgBoxResponder boxes;
        boxes.SetDefaultAnswer(IDOK);
        TForm form;
        form.resize(400, 60);
        auto* box = new TkvComboBoxValueEn(&form);
        box->setGeometry(10, 10, 200, 21);
        box->KeyField = "vc_code";
        box->DisplayFields = {"vc_code", "vc_mc"};
        box->ConnecttDBQuery = false;
        box->DataSet()->SetRecordset(MakeRecordset({"vc_code:string", "vc_name:string"}, {{"101", "现金"}}));
        box->LocalSource = box;
        auto* next = new TEdit(&form);
        next->setGeometry(220, 10, 100, 21);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        box->setFocus();
        QTRY_VERIFY(box->EditWindow()->hasFocus());
        TypeText("1");
        QVERIFY(boxes.Count() >= 1);
        // The filter text holds "%1": the message keeps both it and the position.
        QCOMPARE(boxes.Boxes().first().text,
                 QStringLiteral("筛选条件『(vc_code like '%1%') or (vc_mc like '%1%')』有误：未找到字段『vc_mc』（第 26 个字符）"));
        QCOMPARE(boxes.Boxes().first().flags, MB_OK | MB_ICONERROR);
        QVERIFY(form.isVisible());
        QCOMPARE(box->Items().UpdateCount(), 0);

        // Once the owner names the right field the same box searches.
        box->DisplayFields = {"vc_code", "vc_name"};
        boxes.Clear();
        TypeText("0");
        QCOMPARE(boxes.Count(), 0);
        QCOMPARE(box->Items().Count(), 1);
        PressKey(Qt::Key_Tab);
        QVERIFY(!box->DroppedDown());
        QVERIFY(next->hasFocus());
        TypeText("1.5");
        QCOMPARE(next->text(), QString("1.5"));
        form.close();
    }

    // A program that wants the message itself assigns OnException; no box appears then.
    void onExceptionTakesTheMessage()
    {
        TApplication* app = TApplication::Instance();
        const auto previous = app->OnException;
        QStringList seen;
        app->OnException = [&](const QString& message) { seen << message; };
        MsgBoxResponder boxes; // any box would fail the test
        QObject context;
        QTimer::singleShot(0, &context, [] { throw EConvertError(QStringLiteral("“x”不是有效的数字")); });
        QTRY_COMPARE(seen.size(), 1);
        app->OnException = previous;
        QCOMPARE(seen.first(), QStringLiteral("“x”不是有效的数字"));
        QCOMPARE(boxes.Count(), 0);
    }
};

KV_TEST_MAIN(tst_Application)
#include "tst_application.moc"
