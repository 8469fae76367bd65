#include "Keys.h"

#include "ComboBox.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

void PressKey(int key, Qt::KeyboardModifiers mods)
{
    // No widget: QTest sends to the open list's focus, else to the window system's focus
    // window. What the key made the window system do (a list closing, the focus moving to
    // another window) is taken from the queue before the next key, as it would be.
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key(key), mods);
    QCoreApplication::processEvents();
}

void TypeText(const QString& text)
{
    for (QChar c : text) {
        QTest::keyClicks(static_cast<QWidget*>(nullptr), QString(c));
        QCoreApplication::processEvents();
    }
}

QWidget* FocusedAmong(const QList<QWidget*>& controls)
{
    QWidget* focus = QApplication::focusWidget();
    for (QWidget* c : controls)
        if (c && focus && (c == focus || c->isAncestorOf(focus)))
            return c;
    return nullptr;
}

QStringList TabWalk(int presses, const QList<QWidget*>& controls, bool backwards)
{
    QStringList seen;
    for (int i = 0; i < presses; ++i) {
        PressKey(backwards ? Qt::Key_Backtab : Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
        if (QWidget* c = FocusedAmong(controls))
            seen << c->objectName();
        else if (QWidget* f = QApplication::focusWidget())
            seen << QStringLiteral("?%1 %2").arg(QString::fromLatin1(f->metaObject()->className()), f->objectName());
        else
            seen << QStringLiteral("-");
    }
    return seen;
}

void TypeInto(QWidget* edit, const QString& text)
{
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

bool ChooseByKeys(TCustomComboBox* box, const QString& text)
{
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i <= box->Items().Count(); ++i) {
        if (box->Text() == text)
            return true;
        QTest::keyClick(box, Qt::Key_Down);
    }
    return box->Text() == text;
}
