#pragma once
// Keys as the operator presses them: to the focused control, or to the open list that holds
// the keyboard, so a test sees where the focus and the typing really go.
//
//   PressKey(Qt::Key_Tab);
//   TypeText("1.5");
//   QCOMPARE(TabWalk(3, {a, b, c}), (QStringList{"b", "c", "a"}));

#include <QList>
#include <QString>
#include <QStringList>
#include <Qt>

class QWidget;
class TCustomComboBox;

void PressKey(int key, Qt::KeyboardModifiers mods = Qt::NoModifier);
void TypeText(const QString& text);
// The control of the list that holds the focus (itself or a widget inside it), or nullptr.
QWidget* FocusedAmong(const QList<QWidget*>& controls);
// Presses Tab (Shift+Tab when backwards) that many times; after each press, the object name
// of the control of the list that holds the focus ("?<class> <name>" for a widget outside the
// list, "-" for none).
QStringList TabWalk(int presses, const QList<QWidget*>& controls, bool backwards = false);
// Clicks into an edit, selects all it holds and types text in its place.
void TypeInto(QWidget* edit, const QString& text);
// Chooses the item with that text by keys: Home, then Down until it is shown.
bool ChooseByKeys(TCustomComboBox* box, const QString& text);
