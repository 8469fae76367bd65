/*
 * Hooks itself into the message box function and routes each box through Respond, which picks the
 * answer, records the box and only then calls OnBox.
 */
#include "MsgBoxResponder.h"

#include <QTest>

MsgBoxResponder::MsgBoxResponder()
{
    m_previous = SetMsgBoxHook([this](const QString& text, const QString& caption, int flags) {
        return Respond(text, caption, flags);
    });
}

// The hook captures this, so it must be gone before the object is. Nested responders have to end
// in reverse order.
MsgBoxResponder::~MsgBoxResponder() { SetMsgBoxHook(std::move(m_previous)); }

MsgBoxResponder& MsgBoxResponder::Answer(int answer)
{
    m_answers.append(answer);
    return *this;
}

void MsgBoxResponder::SetDefaultAnswer(int answer) { m_default = answer; }

int MsgBoxResponder::Respond(const QString& text, const QString& caption, int flags)
{
    RecordedMsgBox box{text, caption, flags, IDCANCEL};
    bool unexpected = false;
    // Queued answers are used up first; the default is never consumed.
    if (!m_answers.isEmpty())
        box.answer = m_answers.takeFirst();
    else if (m_default)
        box.answer = *m_default;
    else
        unexpected = true;
    m_boxes.append(box);
    if (OnBox)
        OnBox(box);
    if (unexpected) {
        const QByteArray msg = QStringLiteral("unexpected message box [%1] (flags %2): %3")
                                   .arg(caption).arg(flags).arg(text).toUtf8();
        QTest::qFail(msg.constData(), __FILE__, __LINE__);
    }
    return box.answer;
}
