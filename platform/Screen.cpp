/*
 * Mirrors one application-wide cursor value onto Qt's override cursor stack, and the hourglass
 * guard goes through the same setter, so nested guards unwind in reverse order, each putting back
 * the value it found.
 */
#include "Screen.h"

#include <QCursor>
#include <QGuiApplication>

namespace {

Qt::CursorShape ShapeOf(TCursor cursor)
{
    switch (cursor) {
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crHourGlass: return Qt::WaitCursor;
    case crNo: return Qt::ForbiddenCursor;
    case crAppStart: return Qt::BusyCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    default: return Qt::ArrowCursor;
    }
}

} // namespace

void TScreen::SetCursor(TCursor cursor)
{
    if (cursor == m_cursor)
        return;
    // Read before m_cursor is overwritten: the old value decides whether an entry is pushed,
    // swapped or popped.
    const bool had = m_cursor != crDefault;
    m_cursor = cursor;
    if (!qGuiApp)
        return;
    // One override of ours on Qt's stack while the screen cursor is not the default.
    if (cursor == crDefault) {
        if (had)
            QGuiApplication::restoreOverrideCursor();
    } else if (had) {
        // Swaps the top entry instead of pushing, so crHourGlass followed by crCross still needs
        // one restore.
        QGuiApplication::changeOverrideCursor(QCursor(ShapeOf(cursor)));
    } else {
        QGuiApplication::setOverrideCursor(QCursor(ShapeOf(cursor)));
    }
}

TScreen* Screen()
{
    static TScreen screen;
    return &screen;
}

THourGlassCursor::THourGlassCursor() : m_saved(Screen()->Cursor())
{
    Screen()->SetCursor(crHourGlass);
}

THourGlassCursor::~THourGlassCursor()
{
    Screen()->SetCursor(m_saved);
}
