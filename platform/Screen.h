#pragma once
// The screen cursor: one value for the whole application (crDefault lets every control show
// its own), and a guard that shows the hourglass while it lives and puts back the cursor it
// found on every way out.

enum TCursor : int {
    crDefault = 0,
    crArrow = -2,
    crCross = -3,
    crIBeam = -4,
    crHourGlass = -11,
    crNo = -12,
    crAppStart = -19,
    crHandPoint = -21,
};

class TScreen {
public:
    TCursor Cursor() const { return m_cursor; }
    void SetCursor(TCursor cursor);

private:
    TCursor m_cursor = crDefault;
};

TScreen* Screen();

// Shows the hourglass; the destructor restores the screen cursor that was in place.
class THourGlassCursor {
public:
    THourGlassCursor();
    ~THourGlassCursor();
    THourGlassCursor(const THourGlassCursor&) = delete;
    THourGlassCursor& operator=(const THourGlassCursor&) = delete;

private:
    TCursor m_saved;
};
