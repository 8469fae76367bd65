// Column texts: splitting, keys, values that do not read, and the range of
// every key's effect.

#include <QTest>

#include "ColumnSpec.h"

// Feeds column texts to the splitter and to the parser and compares the results with written-out
// expectations. The items tests cover how a text is cut and put in capitals; the effects tests
// cover which keys and values count, with Describe turning the parsed result into one short line.
// Both functions are called directly, so no grid is needed.
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

// Lists just the fields that were set, in a fixed order whatever their order in the text. An empty
// result therefore means that the text had no effect at all.
QString Describe(const ColumnSpec& s)
{
    QStringList parts;
    if (s.Width)
        parts << QStringLiteral("W%1").arg(*s.Width);
    if (s.Title)
        parts << QStringLiteral("T[%1]").arg(*s.Title);
    if (s.Align)
        parts << (*s.Align == ColumnSpecAlign::Left ? "AL" : *s.Align == ColumnSpecAlign::Right ? "AR" : "AC");
    if (s.WordWrap)
        parts << QStringLiteral("WW%1").arg(int(*s.WordWrap));
    if (s.CheckBox)
        parts << QStringLiteral("CB%1").arg(int(*s.CheckBox));
    if (s.AutoWidth)
        parts << QStringLiteral("AW%1").arg(int(*s.AutoWidth));
    if (s.Index)
        parts << QStringLiteral("I%1").arg(*s.Index);
    return parts.join(u' ');
}

} // namespace

class TestColumnSpec : public QObject {
    Q_OBJECT
private slots:
    void items_data();
    void items();
    void effects_data();
    void effects();
};

void TestColumnSpec::items_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("semicolons") << "a=1;b=2" << QStringList{"A=1", "B=2"};
    QTest::newRow("commas without semicolon") << "a=1,b=2" << QStringList{"A=1", "B=2"};
    // A single semicolon anywhere makes commas ordinary characters for the whole text.
    QTest::newRow("one semicolon keeps commas") << "title=a,b;w=1" << QStringList{"TITLE=A,B", "W=1"};
    // Blanks separate items even where semicolons are used, so a caption with a blank needs quotes
    // around the whole item.
    QTest::newRow("blank ends an item") << "title=a b;w=1" << QStringList{"TITLE=A", "B", "W=1"};
    QTest::newRow("blanks between items") << "  a=1 ;  b=2  " << QStringList{"A=1", "B=2"};
    QTest::newRow("control chars are blanks") << "a=1\t\nb=2" << QStringList{"A=1", "B=2"};
    QTest::newRow("quoted item") << "\"title=a b;c\";w=1" << QStringList{"TITLE=A B;C", "W=1"};
    QTest::newRow("doubled quote") << "\"t=a\"\"b\"" << QStringList{"T=A\"B"};
    QTest::newRow("unterminated quote") << "\"t=a;b" << QStringList{"T=A;B"};
    // Two separators in a row, or one at the end, give an empty item; an empty text gives no items
    // at all.
    QTest::newRow("empty items") << "a=1;;b=2;" << QStringList{"A=1", "", "B=2", ""};
    QTest::newRow("chinese unchanged") << "title=序号x" << QStringList{"TITLE=序号X"};
    // The character goes in at position 3, right after a=1, and everything behind it is lost.
    QTest::newRow("nul ends the text") << QString("a=1;b=2").insert(3, QChar(0)) << QStringList{"A=1"};
    QTest::newRow("empty text") << "" << QStringList{};
}

void TestColumnSpec::items()
{
    QFETCH(QString, text);
    QFETCH(QStringList, items);
    QCOMPARE(ColumnSpecItems(text), items);
}

void TestColumnSpec::effects_data()
{
    QTest::addColumn<QString>("text");
    // The number of columns in the grid: an index counts from 0 to one less than this.
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("effect");
    QTest::newRow("select column") << "Width=30;Title=选择;Checkbox=true;Index=0" << 3 << "W30 T[选择] CB1 I0";
    QTest::newRow("book column") << "width=200;title=账套;align=left" << 1 << "W200 T[账套] AL";
    // The blank cuts the title off, and the left-over ID has no equals sign, so it is ignored.
    QTest::newRow("latin title in capitals") << "title=Book id" << 1 << "T[BOOK]";
    QTest::newRow("title keeps equals") << "title=a=b" << 1 << "T[A=B]";
    QTest::newRow("value trimmed") << "\"title=  x  \"" << 1 << "T[X]";
    // The quotes keep the leading blank, and a key with a blank in front matches none of the known
    // ones.
    QTest::newRow("key not trimmed") << "\" width=5\"" << 1 << "";
    QTest::newRow("later overrides") << "width=10;width=20" << 1 << "W20";
    QTest::newRow("bad width leaves earlier") << "width=10;width=abc" << 1 << "W10";
    QTest::newRow("negative width ignored") << "width=-5" << 1 << "";
    // The number does not fit a 32-bit int, and it is dropped, not cut down to the largest value.
    QTest::newRow("width beyond range ignored") << "width=99999999999" << 1 << "";
    QTest::newRow("width with plus") << "width=+7" << 1 << "W7";
    QTest::newRow("align right") << "align=toRIGHT" << 1 << "AR";
    QTest::newRow("alignment center") << "alignment=center" << 1 << "AC";
    // The side is searched for inside the value. Both words occur here, and left is looked for
    // first.
    QTest::newRow("left before right") << "align=rightleft" << 1 << "AL";
    QTest::newRow("align unknown unchanged") << "align=left;align=middle" << 1 << "AL";
    QTest::newRow("wordwrap 1") << "wordwrap=1" << 1 << "WW1";
    QTest::newRow("wordwrap 0.0") << "wordwrap=0.0" << 1 << "WW0";
    // Numbers are read as floating point and anything but zero is true: 2.5e1 is 25.
    QTest::newRow("wordwrap 2.5e1") << "wordwrap=2.5e1" << 1 << "WW1";
    QTest::newRow("wordwrap false") << "wordwrap=False" << 1 << "WW0";
    QTest::newRow("wordwrap junk unchanged") << "wordwrap=1;wordwrap=yes" << 1 << "WW1";
    QTest::newRow("checkboxs") << "checkboxs=true" << 1 << "CB1";
    QTest::newRow("autowidth") << "autowidth=0" << 1 << "AW0";
    QTest::newRow("index last valid") << "index=1" << 3 << "I1";
    QTest::newRow("index equal to count") << "index=3" << 3 << "";
    QTest::newRow("index negative") << "index=-1" << 3 << "";
    // With 3 columns 9 is out of range, and a value that is dropped does not undo an earlier good
    // one.
    QTest::newRow("invalid index keeps earlier move") << "index=1;index=9" << 3 << "I1";
    QTest::newRow("item without equals ignored") << "width=30;checkbox;title=x" << 1 << "W30 T[X]";
    QTest::newRow("empty value ignored") << "title=;width=" << 1 << "";
    QTest::newRow("unknown key ignored") << "colour=red" << 1 << "";
    QTest::newRow("comma list") << "width=60,title=修改人" << 1 << "W60 T[修改人]";
}

void TestColumnSpec::effects()
{
    QFETCH(QString, text);
    QFETCH(int, columns);
    QFETCH(QString, effect);
    QCOMPARE(Describe(ParseColumnSpec(text, columns)), effect);
}

// Just texts are handled, so an application object without a GUI is enough and no display is
// needed.
QTEST_GUILESS_MAIN(TestColumnSpec)
#include "tst_columnspec.moc"
