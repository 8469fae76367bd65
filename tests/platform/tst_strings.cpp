// String lists: the combo boxes' items and codes, Name=Value column texts and
// comma texts of pick lists all live in these.
#include "Classes.h"

#include <QPointer>
#include <QtTest>
#include "TestMain.h"

namespace {
TStringList* listOf(std::initializer_list<const char*> lines)
{
    auto* l = new TStringList;
    for (const char* s : lines)
        l->Add(QString::fromUtf8(s));
    return l;
}

// A list that keeps its lines elsewhere (as a widget does) and relies on the base class for
// everything but storage.
class ExternalList : public TStrings {
public:
    QStringList lines;
    int Count() const override { return static_cast<int>(lines.size()); }
    QString Get(int i) const override { CheckIndex(i, Count()); return lines.at(i); }
    void Insert(int i, const QString& s) override
    {
        if (i < 0 || i > Count()) ListIndexError(i);
        Changing(); lines.insert(i, s); Changed();
    }
    void Delete(int i) override { CheckIndex(i, Count()); Changing(); lines.removeAt(i); Changed(); }
    void Clear() override { Changing(); lines.clear(); Changed(); }
};

// The same, keeping an object per line too.
class ExternalObjectList : public ExternalList {
public:
    QList<void*> objects;
    void* GetObject(int i) const override { CheckIndex(i, Count()); return objects.at(i); }
    void PutObject(int i, void* o) override { CheckIndex(i, Count()); objects[i] = o; }
    void Insert(int i, const QString& s) override { ExternalList::Insert(i, s); objects.insert(i, nullptr); }
    void Delete(int i) override { ExternalList::Delete(i); objects.removeAt(i); }
    void Clear() override { ExternalList::Clear(); objects.clear(); }
};
} // namespace

class tst_strings : public QObject {
    Q_OBJECT
private slots:
    void indexErrors_data();
    void indexErrors();
    void linesAndObjects();
    void ownedObjectsAreFreed();
    void searchesIgnoreCase();
    void nameValueItems();
    void text();
    void readDelimited_data();
    void readDelimited();
    void writeDelimited_data();
    void writeDelimited();
    void delimitedRoundTrip();
    void commaTextIgnoresListSettings();
    void updateBatching();
    void baseClassOverForeignStorage();
};

void tst_strings::indexErrors_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("index");
    QTest::newRow("get past end") << 0 << 3;
    QTest::newRow("get negative") << 0 << -1;
    QTest::newRow("put past end") << 1 << 5;
    QTest::newRow("delete past end") << 2 << 3;
    QTest::newRow("insert beyond count") << 3 << 4;
    QTest::newRow("object past end") << 4 << 3;
    QTest::newRow("value from index") << 5 << 7;
}

// An index outside the list is an error the caller sees, with the platform's message, and
// the list is left as it was.
void tst_strings::indexErrors()
{
    QFETCH(int, op);
    QFETCH(int, index);
    std::unique_ptr<TStringList> l(listOf({"a", "b", "c"}));
    int changes = 0;
    l->OnChange = [&](QObject*) { ++changes; };
    try {
        switch (op) {
        case 0: (void)l->Get(index); break;
        case 1: l->Put(index, "x"); break;
        case 2: l->Delete(index); break;
        case 3: l->Insert(index, "x"); break;
        case 4: (void)l->Objects(index); break;
        case 5: (void)l->ValueFromIndex(index); break;
        }
        QFAIL("no error raised");
    } catch (const EStringListError& e) {
        QCOMPARE(e.Message(), QStringLiteral("List index out of bounds (%1)").arg(index));
        const std::out_of_range& base = e; // callers may catch the standard kind
        QVERIFY(base.what() != nullptr);
    }
    QCOMPARE(l->ToQStringList(), QStringList({"a", "b", "c"}));
    QCOMPARE(changes, 0);
}

void tst_strings::linesAndObjects()
{
    TStringList l;
    QObject o1, o2;
    QCOMPARE(l.Add("一"), 0);
    QCOMPARE(l.AddObject("二", &o1), 1);
    l.Insert(0, "零");
    l.InsertObject(3, "三", &o2);
    QCOMPARE(l.ToQStringList(), QStringList({"零", "一", "二", "三"}));
    QCOMPARE(l.Objects(2), static_cast<void*>(&o1));
    QCOMPARE(l.ObjectAs<QObject>(3), &o2);
    QCOMPARE(l.IndexOfObject(&o2), 3);

    l.Exchange(1, 2); // objects travel with their lines
    QCOMPARE(l[1], QStringLiteral("二"));
    QCOMPARE(l.Objects(1), static_cast<void*>(&o1));
    QCOMPARE(l.Objects(2), nullptr);
    l.Move(3, 0);
    QCOMPARE(l.ToQStringList(), QStringList({"三", "零", "二", "一"}));
    QCOMPARE(l.Objects(0), static_cast<void*>(&o2));
    l.Put(0, "叁"); // replacing the text keeps the object
    QCOMPARE(l.Objects(0), static_cast<void*>(&o2));

    TStringList copy;
    copy.Add("old");
    copy.Assign(l);
    QVERIFY(copy.Equals(l));
    QCOMPARE(copy.Objects(0), static_cast<void*>(&o2));
    copy.Assign(copy); // self-assignment keeps everything
    QCOMPARE(copy.Count(), 4);
    l.AddStrings(l); // appending a list to itself doubles it once
    QCOMPARE(l.Count(), 8);
    l.Delete(0);
    l.Clear();
    QVERIFY(l.IsEmpty());
}

// A list that owns its objects frees each as its line goes, and the rest with the list.
void tst_strings::ownedObjectsAreFreed()
{
    QPointer<QObject> a = new QObject, b = new QObject, c = new QObject;
    {
        TStringList l;
        l.OwnsObjects = true;
        l.AddObject("a", a.data());
        l.AddObject("b", b.data());
        l.AddObject("c", c.data());
        l.Delete(0);
        QVERIFY(a.isNull());
        QVERIFY(!b.isNull());
        l.Clear();
        QVERIFY(b.isNull() && c.isNull());
        c = new QObject;
        l.AddObject("c", c.data());
        // Re-assigning the lines it already holds must not free their objects.
        TStringList same;
        same.Assign(l);
        same.Add("extra");
        l.Assign(same);
        QVERIFY(!c.isNull());
        QCOMPARE(l.Count(), 2);
        // The same from a list that keeps its lines elsewhere (a control's items).
        ExternalObjectList items;
        items.Assign(l);
        QCOMPARE(items.Objects(0), static_cast<void*>(c.data()));
        l.Assign(items);
        QVERIFY(!c.isNull());
        QCOMPARE(l.Objects(0), static_cast<void*>(c.data()));
        // Moving a line moves its object; nothing is freed.
        l.Move(0, 1);
        QVERIFY(!c.isNull());
        QCOMPARE(l.Objects(1), static_cast<void*>(c.data()));
        QCOMPARE(l.ToQStringList(), QStringList({"extra", "c"}));
    }
    QVERIFY(c.isNull());
}

void tst_strings::searchesIgnoreCase()
{
    std::unique_ptr<TStringList> l(listOf({"Alpha", "beta", "Width=80", "TITLE=账套"}));
    QCOMPARE(l->IndexOf("ALPHA"), 0);
    QCOMPARE(l->IndexOf("Beta"), 1);
    QCOMPARE(l->IndexOf("gamma"), -1);
    QCOMPARE(l->IndexOfName("width"), 2);
    QCOMPARE(l->IndexOfName("Title"), 3);
    QCOMPARE(l->IndexOfName("Alpha"), -1); // a line without "=" has no name
}

void tst_strings::nameValueItems()
{
    std::unique_ptr<TStringList> l(listOf({"WIDTH=80", "TITLE=申购=金额", "plain", "ALIGN= left ", "=v"}));
    QCOMPARE(l->Names(0), QStringLiteral("WIDTH"));
    QCOMPARE(l->Names(2), QString());
    QCOMPARE(l->Names(4), QString());
    QCOMPARE(l->ValueFromIndex(1), QStringLiteral("申购=金额")); // split at the first "="
    QCOMPARE(l->ValueFromIndex(2), QString());
    QCOMPARE(l->Values("align"), QStringLiteral(" left ")); // the list does not trim
    QCOMPARE(l->Values("missing"), QString());

    l->SetValue("Width", "100");
    QCOMPARE(l->Get(0), QStringLiteral("Width=100"));
    l->SetValue("Index", "0");
    QCOMPARE(l->Get(l->Count() - 1), QStringLiteral("Index=0"));
    l->SetValue("TITLE", "");
    QCOMPARE(l->IndexOfName("title"), -1);
    l->SetValueFromIndex(1, "x");
    QCOMPARE(l->Get(1), QStringLiteral("plain=x"));
}

void tst_strings::text()
{
    TStringList l;
    l.SetText("a\r\nb\nc\rd\n");
    QCOMPARE(l.ToQStringList(), QStringList({"a", "b", "c", "d"}));
    QCOMPARE(l.Text(), QStringLiteral("a\nb\nc\nd\n"));
    l.SetText("x\n\ny");
    QCOMPARE(l.ToQStringList(), QStringList({"x", "", "y"}));
    l.SetText("");
    QCOMPARE(l.Count(), 0);
    QCOMPARE(l.Text(), QString());
}

void tst_strings::readDelimited_data()
{
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<bool>("strict");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    // Column texts as the list frame reads them.
    QTest::newRow("column text with semicolons") << ";" << false << "width=200;title=账套;align=left"
                                                 << QStringList{"width=200", "title=账套", "align=left"};
    QTest::newRow("select column") << ";" << false << "Width=30;Title=选择;Checkbox=true;Index=0"
                                   << QStringList{"Width=30", "Title=选择", "Checkbox=true", "Index=0"};
    QTest::newRow("empty value last") << ";" << false << "Width=30;Title=状态;align=center;Index="
                                      << QStringList{"Width=30", "Title=状态", "align=center", "Index="};
    QTest::newRow("column text with commas") << "," << false << "Width=80,Title=A"
                                             << QStringList{"Width=80", "Title=A"};
    QTest::newRow("comma stays in a semicolon text") << ";" << false << "Title=申购,赎回;Width=80"
                                                     << QStringList{"Title=申购,赎回", "Width=80"};
    QTest::newRow("quoted item keeps blank and separator") << ";" << false << "\"Title=申购 金额;x\";Width=80"
                                                           << QStringList{"Title=申购 金额;x", "Width=80"};
    // A quote inside an item is an ordinary character, so the blank still ends the item:
    // a title with a blank has to be written as one quoted item, as above.
    QTest::newRow("quote inside item") << ";" << false << "Title=\"申购 金额\";Width=80"
                                       << QStringList{"Title=\"申购", "金额\"", "Width=80"};
    QTest::newRow("empty items") << ";" << false << "a;;b;" << QStringList{"a", "", "b", ""};
    QTest::newRow("blank ends an item") << ";" << false << "a b;c" << QStringList{"a", "b", "c"};
    QTest::newRow("blanks around separators") << ";" << false << "  a ;  b  ;\tc\r\n"
                                              << QStringList{"a", "b", "c"};
    QTest::newRow("blank then separator then end") << ";" << false << "a ; " << QStringList{"a"};
    QTest::newRow("leading separator") << ";" << false << ";a" << QStringList{"", "a"};
    QTest::newRow("doubled quote") << "," << false << "\"say \"\"hi\"\"\",b"
                                   << QStringList{"say \"hi\"", "b"};
    QTest::newRow("empty quoted") << "," << false << "\"\",x" << QStringList{"", "x"};
    QTest::newRow("unclosed quote takes the rest") << "," << false << "\"a,b" << QStringList{"a,b"};
    QTest::newRow("text after closing quote") << "," << false << "\"ab\"cd,e"
                                              << QStringList{"ab", "cd", "e"};
    QTest::newRow("only blanks") << "," << false << "   " << QStringList{};
    QTest::newRow("empty text") << "," << false << "" << QStringList{};
    QTest::newRow("pick list") << "," << false << "未复核,复核,新增,修改,删除,作废"
                               << QStringList{"未复核", "复核", "新增", "修改", "删除", "作废"};
    QTest::newRow("surrogate pairs survive") << "," << false << "𠀀𠀁,b" << QStringList{"𠀀𠀁", "b"};

    QTest::newRow("strict keeps blanks") << "," << true << " a b , c" << QStringList{" a b ", " c"};
    QTest::newRow("strict trailing separator") << "," << true << "a," << QStringList{"a", ""};
    QTest::newRow("strict quoted") << "," << true << "\"a,b\",c" << QStringList{"a,b", "c"};
}

void tst_strings::readDelimited()
{
    QFETCH(QString, delimiter);
    QFETCH(bool, strict);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    TStringList l;
    l.Add("stale");
    l.Delimiter = delimiter.at(0);
    l.StrictDelimiter = strict;
    l.SetDelimitedText(text);
    QCOMPARE(l.ToQStringList(), expected);
}

void tst_strings::writeDelimited_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("strict");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << QStringList{"a", "b"} << false << "a,b";
    QTest::newRow("blank is quoted") << QStringList{"a b", "c"} << false << "\"a b\",c";
    QTest::newRow("delimiter is quoted") << QStringList{"a,b"} << false << "\"a,b\"";
    QTest::newRow("quote doubled") << QStringList{"say \"hi\""} << false << "\"say \"\"hi\"\"\"";
    QTest::newRow("single empty line") << QStringList{""} << false << "\"\"";
    QTest::newRow("empty lines among others") << QStringList{"a", "", "b"} << false << "a,,b";
    QTest::newRow("strict leaves blanks") << QStringList{"a b"} << true << "a b";
    QTest::newRow("no lines") << QStringList{} << false << "";
}

void tst_strings::writeDelimited()
{
    QFETCH(QStringList, lines);
    QFETCH(bool, strict);
    QFETCH(QString, expected);
    TStringList l(lines);
    l.StrictDelimiter = strict;
    QCOMPARE(l.DelimitedText(), expected);
}

// What a list writes it reads back, whatever its lines hold.
void tst_strings::delimitedRoundTrip()
{
    const QStringList lines{"a b", "", "x;y", "\"q\"", " lead", "trail ", "申购 金额", "\t"};
    TStringList l(lines);
    l.Delimiter = u';';
    const QString text = l.DelimitedText();
    TStringList back;
    back.Delimiter = u';';
    back.SetDelimitedText(text);
    QCOMPARE(back.ToQStringList(), lines);
}

void tst_strings::commaTextIgnoresListSettings()
{
    TStringList l;
    l.Delimiter = u';';
    l.StrictDelimiter = true;
    l.SetCommaText("a b,c;d");
    QCOMPARE(l.ToQStringList(), QStringList({"a", "b", "c;d"}));
    QCOMPARE(l.CommaText(), QStringLiteral("a,b,c;d"));
    QCOMPARE(l.Delimiter, QChar(u';')); // the list's own settings are kept
    QVERIFY(l.StrictDelimiter);
}

// Listeners hear one change per batch, at the outermost EndUpdate, and only when
// something changed; outside a batch every change is heard.
void tst_strings::updateBatching()
{
    TStringList l;
    QObject owner;
    l.Sender = &owner;
    int changes = 0, changing = 0;
    QObject* sender = nullptr;
    l.OnChange = [&](QObject* s) { ++changes; sender = s; };
    l.OnChanging = [&](QObject*) { ++changing; };

    l.Add("a");
    l.Add("b");
    QCOMPARE(changes, 2);
    QCOMPARE(sender, &owner);

    changes = changing = 0;
    l.BeginUpdate();
    l.Add("c");
    l.BeginUpdate();
    l.Delete(0);
    l.Put(0, "B");
    l.EndUpdate();
    QCOMPARE(changes, 0); // still inside the outer batch
    l.EndUpdate();
    QCOMPARE(changes, 1);
    QCOMPARE(changing, 1);

    changes = changing = 0;
    l.BeginUpdate();
    (void)l.IndexOf("x");
    l.EndUpdate();
    QCOMPARE(changes, 0);
    QCOMPARE(changing, 0);

    l.EndUpdate(); // an unmatched EndUpdate is harmless
    QCOMPARE(l.UpdateCount(), 0);

    changes = 0;
    l.SetCommaText("x,y,z"); // one change for a whole text
    QCOMPARE(changes, 1);
    l.SetText("p\nq");
    QCOMPARE(changes, 2);
    TStringList other({"1", "2"});
    l.Assign(other);
    QCOMPARE(changes, 3);

    // A failing call inside a batch leaves the batch open for the caller to close.
    changes = 0;
    l.BeginUpdate();
    QVERIFY_THROWS_EXCEPTION(EStringListError, l.Delete(10));
    l.Add("3");
    l.EndUpdate();
    QCOMPARE(changes, 1);
}

void tst_strings::baseClassOverForeignStorage()
{
    ExternalList l;
    int changes = 0;
    l.OnChange = [&](QObject*) { ++changes; };
    l.SetCommaText("a,b,c");
    QCOMPARE(changes, 1);
    l.Put(1, "B"); // the base's replace: one change for its delete and insert
    QCOMPARE(changes, 2);
    QCOMPARE(l.lines, QStringList({"a", "B", "c"}));
    QCOMPARE(l.Objects(1), nullptr);
    QVERIFY_THROWS_EXCEPTION(EStringListError, l.Objects(3));
    l.Move(0, 2);
    QCOMPARE(l.lines, QStringList({"B", "c", "a"}));
    QCOMPARE(l.CommaText(), QStringLiteral("B,c,a"));
    QCOMPARE(l.IndexOf("A"), 2);
}

KV_TEST_MAIN(tst_strings)
#include "tst_strings.moc"
