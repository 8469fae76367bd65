#include "DateTimePicker.h"

#include "DateUtils.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <cmath>

namespace {
struct Quiet {
    explicit Quiet(int& n) : count(n) { ++count; }
    ~Quiet() { --count; }
    int& count;
};

QDateTime ToQt(TDateTime dt)
{
    const QDate day = DateTimeToQDate(DateOf(dt));
    const qint64 ms = qint64(std::llround(TimeOf(dt) * MSecsPerDay));
    return QDateTime(day, QTime::fromMSecsSinceStartOfDay(int(qBound<qint64>(0, ms, qint64(86399999)))), Qt::UTC);
}

TDateTime FromQt(const QDateTime& dt)
{
    return QDateToDateTime(dt.date()) + dt.time().msecsSinceStartOfDay() / MSecsPerDay;
}

// True when the format has a date or time part outside its quoted literals.
bool HasDateParts(const QString& format)
{
    bool quoted = false;
    for (QChar c : format) {
        if (c == u'\'') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && QStringLiteral("yMdHhmst").contains(c))
            return true;
    }
    return false;
}

// Windows picker format -> Qt display format: the tokens agree except tt (AM/PM).
QString ToQtFormat(const QString& format)
{
    QString out;
    bool quoted = false;
    for (int i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && c == u't') {
            while (i + 1 < format.size() && format[i + 1] == u't')
                ++i;
            out += QStringLiteral("AP");
            continue;
        }
        out += c;
    }
    return out;
}
} // namespace

TDateTimePicker::TDateTimePicker(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_check = new QCheckBox(this);
    m_check->setObjectName(QStringLiteral("CheckBox"));
    m_check->setVisible(false);
    m_check->setChecked(true);
    layout->addWidget(m_check);

    m_edit = new QDateTimeEdit(this);
    m_edit->setTimeSpec(Qt::UTC); // no daylight-saving gaps: the value is a plain day and time
    m_edit->setMinimumDate(QDate(1753, 1, 1));
    layout->addWidget(m_edit, 1);
    setFocusProxy(m_edit);

    m_dateTime = ::Date(); // today, as a new picker proposes
    applyFormat(); // shows the value too

    connect(m_edit, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& dt) {
        if (m_quiet)
            return;
        const TDateTime value = FromQt(dt);
        m_dateTime = m_kind == dtkDate ? DateOf(value) + TimeOf(m_dateTime) : DateOf(m_dateTime) + TimeOf(value);
        Change();
    });
    connect(m_check, &QCheckBox::toggled, this, [this](bool on) {
        if (m_quiet)
            return;
        m_checked = on;
        updateEnabledState();
        Change();
    });
    // The click follows the check box's change, as the Windows picker does.
    connect(m_check, &QCheckBox::clicked, this, [this]() {
        if (!m_quiet)
            Click();
    });
    m_check->installEventFilter(this);
    m_edit->installEventFilter(this);
}

TDateTimePicker::~TDateTimePicker() = default;

void TDateTimePicker::SetDateTime(TDateTime dt)
{
    // A value that is no date (NaN, far out of range) raises before the picker takes it, so
    // the picker keeps its date and goes on working.
    const QDateTime shown = ToQt(dt);
    m_dateTime = dt;
    Quiet q(m_quiet);
    m_edit->setDateTime(shown);
}

TDateTime TDateTimePicker::Date() const { return DateOf(m_dateTime); }

void TDateTimePicker::SetDate(TDateTime date) { SetDateTime(DateOf(date) + TimeOf(m_dateTime)); }

TDateTime TDateTimePicker::Time() const { return TimeOf(m_dateTime); }

void TDateTimePicker::SetTime(TDateTime time) { SetDateTime(DateOf(m_dateTime) + TimeOf(time)); }

void TDateTimePicker::SetKind(TDateTimeKind kind)
{
    m_kind = kind;
    applyFormat();
}

void TDateTimePicker::SetShowCheckbox(bool show)
{
    m_showCheckbox = show;
    m_check->setVisible(show);
    updateEnabledState();
}

void TDateTimePicker::SetChecked(bool checked)
{
    m_checked = checked;
    {
        Quiet q(m_quiet);
        m_check->setChecked(checked);
    }
    updateEnabledState();
}

void TDateTimePicker::SetFormat(const QString& format)
{
    m_format = format;
    applyFormat();
}

QString TDateTimePicker::DisplayText() const { return m_blank ? QString() : m_edit->text(); }

void TDateTimePicker::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    m_edit->setReadOnly(readOnly);
    m_check->setFocusPolicy(readOnly ? Qt::NoFocus : Qt::StrongFocus);
}

void TDateTimePicker::SetColor(unsigned color)
{
    m_color = color;
    applyPalette();
}

void TDateTimePicker::applyPalette()
{
    // Blank: the text is drawn in no colour at all, so the field shows empty while it keeps
    // its value and its input.
    QPalette p = m_edit->parentWidget()->palette();
    p.setColor(QPalette::Base, ColorToQColor(m_color));
    if (m_blank) {
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            p.setColor(g, QPalette::Text, Qt::transparent);
            p.setColor(g, QPalette::HighlightedText, Qt::transparent);
            p.setColor(g, QPalette::Highlight, ColorToQColor(m_color));
        }
    }
    m_edit->setPalette(p);
}

void TDateTimePicker::Change()
{
    if (OnChange)
        OnChange(this);
}

void TDateTimePicker::Click()
{
    if (OnClick)
        OnClick(this);
}

bool TDateTimePicker::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && handleKey(watched, static_cast<QKeyEvent*>(event)))
        return true;
    if (watched == m_check) {
        // A read-only picker keeps its check box as it is.
        if (m_readOnly && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease
                           || event->type() == QEvent::MouseButtonDblClick || event->type() == QEvent::KeyPress))
            return true;
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::MouseButtonRelease && isEnabled()) {
        auto* me = static_cast<QMouseEvent*>(event);
        auto* w = qobject_cast<QWidget*>(watched);
        if (me->button() == Qt::LeftButton && w && w->rect().contains(me->position().toPoint()))
            Click();
    }
    return QWidget::eventFilter(watched, event);
}

bool TDateTimePicker::handleKey(QObject* watched, QKeyEvent* ev)
{
    // The picker is one stop of the form's tab order, as the Windows picker is: Tab leaves it
    // from any of its fields; Left and Right move between the check box, day, month and year;
    // Space toggles the check box.
    if (ev->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const int key = ev->key();
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        focusNextPrevChild(key == Qt::Key_Tab && !(ev->modifiers() & Qt::ShiftModifier));
        return true;
    }
    const bool checkBoxStop = m_showCheckbox && !m_readOnly;
    if (watched == m_edit) {
        const int section = m_edit->currentSectionIndex();
        if (key == Qt::Key_Left || key == Qt::Key_Right) {
            const int to = section + (key == Qt::Key_Right ? 1 : -1);
            if (to >= 0 && to < m_edit->sectionCount())
                m_edit->setSelectedSection(m_edit->sectionAt(to));
            else if (to < 0 && checkBoxStop)
                m_check->setFocus(Qt::OtherFocusReason);
            return true;
        }
        if (key == Qt::Key_Space && checkBoxStop) {
            m_check->click();
            return true;
        }
        return false;
    }
    if (watched == m_check && key == Qt::Key_Right && m_edit->isEnabled()) {
        m_edit->setFocus(Qt::OtherFocusReason);
        m_edit->setSelectedSection(m_edit->sectionAt(0));
        return true;
    }
    return false;
}

void TDateTimePicker::showValue()
{
    Quiet q(m_quiet);
    m_edit->setDateTime(ToQt(m_dateTime));
}

void TDateTimePicker::applyFormat()
{
    Quiet q(m_quiet);
    m_blank = !m_format.isEmpty() && !HasDateParts(m_format);
    QString fmt;
    if (m_format.isEmpty() || m_blank)
        fmt = m_kind == dtkDate ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("HH:mm:ss");
    else
        fmt = ToQtFormat(m_format);
    m_edit->setDisplayFormat(fmt);
    m_edit->setCalendarPopup(m_kind == dtkDate);
    m_edit->setDateTime(ToQt(m_dateTime));
    applyPalette();
}

void TDateTimePicker::updateEnabledState()
{
    // An unchecked picker shows its field greyed, as the Windows picker does; the focus is
    // then its check box's, so the picker can still be reached and checked again.
    const bool on = Checked();
    if (!on && m_edit->hasFocus())
        m_check->setFocus(Qt::OtherFocusReason);
    m_edit->setEnabled(on);
    setFocusProxy(on ? static_cast<QWidget*>(m_edit) : m_check);
}
