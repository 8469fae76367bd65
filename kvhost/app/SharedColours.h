#pragma once
// The host's shared settings block "/GlobalMemoryVariantOf<process id>" (352 bytes): the host
// creates it at start and fills the colours the plug-in's grids paint with; removed at exit.
// The colours come from section "GridColors" of the host's settings file (#RRGGBB texts),
// each falling back to the host's default.

#include <QString>
#include <QtGlobal>

class TkvIniFile;

struct GridColours {
    quint32 row = 0x00FFFFFF;        // 0x00BBGGRR, as the block stores them
    quint32 evenRow = 0x00F7F3EE;
    quint32 selected = 0x00E8C9A6;
    quint32 unverified = 0x000000FF; // text of rows waiting for verification: red

    // Keys RowColor, EvenRowColor, SelectedColor, UnverifiedColor; a missing or unreadable
    // value keeps the default.
    static GridColours FromSettings(const TkvIniFile& settings);
};

class SharedColours {
public:
    explicit SharedColours(const GridColours& colours = GridColours());
    ~SharedColours();
    SharedColours(const SharedColours&) = delete;
    SharedColours& operator=(const SharedColours&) = delete;

    bool Ok() const { return m_block != nullptr; }
    QString Error() const { return m_error; }
    QString Name() const { return m_name; }

private:
    QString m_name;
    void* m_block = nullptr;
    QString m_error;
};
