#pragma once
// Column texts: the library's one format for describing a grid column,
// "Width=30;Title=选择;Checkbox=true;Index=0". Keys ignore case; Latin letters of the whole
// text come out in capitals (so a Latin title shows in capitals; Chinese text is unchanged).
// Items are separated by ";" when the text has one, else by ","; blanks also end an item,
// and an item in double quotes may hold blanks and separators ("" stands for one quote).
// Each item splits at its first "=" into a key and a trimmed value; items without "=" or
// with an empty value, unknown keys and values that do not read change nothing. Later items
// override earlier ones.
//
// Keys: WIDTH (pixels, 0 … 32767), TITLE (text), ALIGN / ALIGNMENT (a value containing LEFT,
// else RIGHT, else CENTER), WORDWRAP, CHECKBOX / CHECKBOXS, AUTOWIDTH (a number, 0 = false,
// or TRUE / FALSE), INDEX (a position 0 … column count − 1; others do not move the column).

#include <QString>
#include <QStringList>
#include <optional>

enum class ColumnSpecAlign { Left, Right, Center };

struct ColumnSpec {
    std::optional<int> Width;
    std::optional<QString> Title;
    std::optional<ColumnSpecAlign> Align;
    std::optional<bool> WordWrap;
    std::optional<bool> CheckBox;
    std::optional<bool> AutoWidth;
    std::optional<int> Index;

    bool IsEmpty() const
    {
        return !Width && !Title && !Align && !WordWrap && !CheckBox && !AutoWidth && !Index;
    }
};

inline constexpr int kColumnSpecMaxWidth = 32767;

// What the text sets on a column of a grid with columnCount columns. Never throws.
ColumnSpec ParseColumnSpec(const QString& text, int columnCount);

// The items of a column text (upper-cased, split, unquoted), as the steps above give
// them; exposed for tests of the splitting rules.
QStringList ColumnSpecItems(const QString& text);

// Boolean and integer values as column texts write them; false when they do not read.
bool ColumnSpecBool(const QString& value, bool& result);
bool ColumnSpecInt(const QString& value, int& result);
