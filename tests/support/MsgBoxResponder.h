#pragma once
// Records every kvMsgBox while it lives and answers it from a queue.
//
//   MsgBoxResponder boxes;            // installs itself, restores the previous hook when gone
//   boxes.Answer(IDOK);               // the next box answers OK (queue; one answer per box)
//   ... code under test ...
//   QCOMPARE(boxes.Count(), 1);
//   QCOMPARE(boxes.Last().text, QString("..."));  // also .caption, .flags
//
// A box with no queued answer is a missing expectation: it is recorded, answered Cancel,
// and fails the running test with the box's text. Tests that do not care what a box answers
// call SetDefaultAnswer(IDOK) (or IDCANCEL) instead.

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "kvMsgBox.h"

struct RecordedMsgBox {
    QString text;
    QString caption;
    int flags = 0;
    int answer = 0;
};

class MsgBoxResponder {
public:
    MsgBoxResponder();
    ~MsgBoxResponder();
    MsgBoxResponder(const MsgBoxResponder&) = delete;
    MsgBoxResponder& operator=(const MsgBoxResponder&) = delete;

    MsgBoxResponder& Answer(int answer);              // queue one answer
    void SetDefaultAnswer(int answer);                // answer for boxes beyond the queue
    // Runs for every box before it is answered (e.g. to inspect the state at that moment).
    std::function<void(const RecordedMsgBox&)> OnBox;

    const QList<RecordedMsgBox>& Boxes() const { return m_boxes; }
    int Count() const { return m_boxes.size(); }
    const RecordedMsgBox& Last() const { return m_boxes.last(); }
    int Pending() const { return m_answers.size(); }   // queued answers not used yet
    void Clear() { m_boxes.clear(); m_answers.clear(); }

private:
    int Respond(const QString& text, const QString& caption, int flags);

    TMsgBoxHook m_previous;
    QList<int> m_answers;
    std::optional<int> m_default;
    QList<RecordedMsgBox> m_boxes;
};
