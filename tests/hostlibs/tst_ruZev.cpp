// The control library's message box and small utilities.
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QtTest>

#include "DateUtils.h"
#include "ModalDriver.h"
#include "MsgBoxResponder.h"
#include "kvMsgBox.h"
#include "ruZevUtils.h"
#include "TestMain.h"

// Slots ending in _data fill a table, and Qt Test then runs the slot of the same name once for
// each row. The QFETCH names and types must therefore match the addColumn lines.
class tst_ruZev : public QObject {
    Q_OBJECT
private slots:
    // The real box: flags choose buttons, icon and default; the answer is the Windows code.
    void msgBoxFlags_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("press"); // "default", "escape", "ok", "cancel"
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("answer");
        QTest::newRow("error ok") << 16 << "default" << int(QMessageBox::Critical) << 1 << IDOK;
        // Escape on a box with a single OK button still answers IDOK, whereas the two-button rows
        // answer IDCANCEL.
        QTest::newRow("warning escape") << 48 << "escape" << int(QMessageBox::Warning) << 1 << IDOK;
        // 289 is 1 + 32 + 256, the Windows flags for OK and Cancel, the question icon and the
        // second button as default. That is why pressing the default here gives IDCANCEL.
        QTest::newRow("question default is cancel") << 289 << "default" << int(QMessageBox::Question) << 2 << IDCANCEL;
        QTest::newRow("question escape") << 289 << "escape" << int(QMessageBox::Question) << 2 << IDCANCEL;
        QTest::newRow("question ok") << 289 << "ok" << int(QMessageBox::Question) << 2 << IDOK;
    }
    void msgBoxFlags()
    {
        QFETCH(int, flags);
        QFETCH(QString, press);
        QFETCH(int, icon);
        QFETCH(int, buttons);
        QFETCH(int, answer);
        // Start values that no real box gives. Qt::PlainText is 0, so a format starting at 0 would
        // pass even if the label were never found.
        int seenIcon = -1, seenButtons = -1, seenFormat = -1;
        QString seenText, seenTitle;
        // The driver must exist before kvMsgBox is called, because its callback is what presses a
        // button and ends the box. It reads everything first and presses last, while the box is
        // still there to be read.
        ModalDriver driver([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            QVERIFY(box);
            seenIcon = box->icon();
            seenButtons = box->buttons().size();
            seenText = box->text();
            seenTitle = box->windowTitle();
            // This is the object name Qt itself gives the text label of a message box. If the
            // lookup finds nothing, seenFormat stays -1 and the last comparison fails.
            if (auto* label = box->findChild<QLabel*>("qt_msgbox_label"))
                seenFormat = label->textFormat();
            if (press == "default")
                box->defaultButton()->click();
            else if (press == "escape")
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->button(QMessageBox::Ok)->click();
        });
        QCOMPARE(kvMsgBox("确定删除吗？", "删除", flags), answer);
        QVERIFY(driver.Closed());
        QCOMPARE(seenIcon, icon);
        QCOMPARE(seenButtons, buttons);
        QCOMPARE(seenText, QString("确定删除吗？"));
        QCOMPARE(seenTitle, QString("删除"));
        QCOMPARE(seenFormat, int(Qt::PlainText)); // the label renders the text, not markup
    }

    // A host's error text is shown as it stands: tags stay visible text, the line break
    // breaks the line, and an image tag loads nothing. The label is measured as it renders.
    void msgBoxShowsTextAsItStands_data()
    {
        // The second column is the number of text lines the label should take up on the screen,
        // used below to bound its height.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::newRow("bold tag and line break") << QStringLiteral("销售商“<b>甲</b>”不存在\n请先维护销售商") << 2;
        QTest::newRow("image tag") << QStringLiteral("<img src=\"/tmp/x.png\" width=400 height=300>") << 1;
        // The entities must stay as typed: read as markup, "&amp;amp;" would shrink to one
        // character and the label would come out narrower than its text.
        QTest::newRow("entity") << QStringLiteral("A &amp; B &lt;c&gt;") << 1;
    }
    void msgBoxShowsTextAsItStands()
    {
        QFETCH(QString, text);
        QFETCH(int, lines);
        QSize rendered;
        int format = -1;
        QString shown;
        QFont font;
        ModalDriver driver([&](QWidget* w) {
            auto* label = w->findChild<QLabel*>("qt_msgbox_label");
            QVERIFY(label);
            format = label->textFormat();
            shown = label->text();
            // Font and size are copied out here because the label belongs to the box and is
            // measured again only after the box has closed.
            font = label->font();
            rendered = label->sizeHint();
            static_cast<QMessageBox*>(w)->defaultButton()->click();
        });
        kvMsgBox(text, "错误", 16);
        QVERIFY(driver.Closed());
        QCOMPARE(format, int(Qt::PlainText));
        QCOMPARE(shown, text);
        // Every character of every line takes room on the screen, one text line per line.
        const QFontMetrics fm(font);
        // Tags read as markup would vanish from the line and make it narrower, so the label must
        // be at least as wide as the widest raw line.
        int widest = 0;
        for (const QString& line : text.split('\n'))
            widest = qMax(widest, fm.horizontalAdvance(line));
        QVERIFY2(rendered.width() >= widest, qPrintable(QString("%1 < %2").arg(rendered.width()).arg(widest)));
        // For two lines the height must reach two font heights but stay below three line spacings.
        // An extra wrapped line, a lost line break or an image 300 high would fall outside such
        // bounds.
        QVERIFY2(rendered.height() >= lines * fm.height() && rendered.height() < (lines + 1) * fm.lineSpacing(),
                 qPrintable(QString::number(rendered.height())));
    }

    // The responder sees every box, answers from its queue and restores the hook it replaced.
    void responderRecordsAndRestores()
    {
        {
            // The nested scopes matter: inner takes over the hook from outer, and its destruction
            // at the closing brace hands the hook back before the box "c" is shown.
            MsgBoxResponder outer;
            outer.SetDefaultAnswer(IDOK);
            {
                MsgBoxResponder inner;
                inner.Answer(IDOK).Answer(IDCANCEL);
                QCOMPARE(kvMsgBox("a", "A", 289), IDOK);
                // Flag 48 gives a box with OK alone, yet the queued IDCANCEL comes back: the
                // responder hands out its queue in order without matching it to the buttons.
                QCOMPARE(kvMsgBox("b", "B", 48), IDCANCEL);
                QCOMPARE(inner.Count(), 2);
                QCOMPARE(inner.Last().caption, QString("B"));
                QCOMPARE(inner.Last().flags, 48);
                // While inner is installed it does not pass boxes on, so outer has counted none.
                QCOMPARE(outer.Count(), 0);
            }
            // Nothing was queued on outer, so its default answer is used.
            QCOMPARE(kvMsgBox("c", "C", 16), IDOK);
            QCOMPARE(outer.Count(), 1);
        }
        // The call returns the hook that was installed before it, and an empty one shows that
        // outer also cleaned up after itself.
        QVERIFY(!SetMsgBoxHook({})); // nothing left installed
    }

    void dateTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        const double d = EncodeDate(2024, 3, 5);
        // No readable row expects -7, so a returned fallback cannot be mistaken for a parsed
        // value. dateTexts passes the same number by hand, so change both together.
        const double fallback = -7;
        QTest::newRow("iso date") << "2024-03-05" << d;
        QTest::newRow("list query digits") << "20240305" << d;
        // A date value counts days, with the time as a fraction of a day: 10:30 adds 10.5 / 24 =
        // 0.4375 to the date.
        QTest::newRow("date and time") << "2024-03-05 10:30:00" << d + EncodeTime(10, 30, 0);
        QTest::newRow("rowset form") << "2024-03-05T10:30:00" << d + EncodeTime(10, 30, 0);
        // Without a date the result is the bare fraction, with no day added.
        QTest::newRow("time only") << "10:30:15" << EncodeTime(10, 30, 15);
        QTest::newRow("blank around") << " 2024-03-05 " << d;
        QTest::newRow("empty") << "" << fallback;
        // The text has the right shape, but February 2024 ends on the 29th, so it must be refused
        // and not rolled over into March.
        QTest::newRow("impossible day") << "2024-02-30" << fallback;
        QTest::newRow("seven digits") << "2024035" << fallback;
        QTest::newRow("slashes") << "05/03/2024" << fallback;
        QTest::newRow("words") << "tomorrow" << fallback;
        QTest::newRow("bad time") << "25:00" << fallback;
    }
    void dateTexts()
    {
        QFETCH(QString, text);
        QFETCH(double, expected);
        QCOMPARE(kvStrToDateTime(text, -7), expected);
    }

    // What kvDateToStr writes, kvStrToDateTime reads back (the save message relies on it).
    void dateTextRoundTrip()
    {
        const TDateTime d = EncodeDate(1999, 12, 31);
        // 0.75 of a day is 18:00:00. The date text drops that part and the time text drops the
        // day, so a round trip through kvDateToStr keeps whole days only.
        QCOMPARE(kvDateToStr(d + 0.75), QString("1999-12-31"));
        QCOMPARE(kvTimeToStr(d + 0.75), QString("18:00:00"));
        QCOMPARE(kvStrToDateTime(kvDateToStr(d), 0), d);
        // Null, an unset value and unreadable text all come back as 0.0, so a caller cannot tell
        // them apart by the result.
        QCOMPARE(kvVarToDateTime(Variant::Null()), 0.0);
        QCOMPARE(kvVarToDateTime(Variant()), 0.0);
        QCOMPARE(kvVarToDateTime(Variant("1999-12-31")), d);
        QCOMPARE(kvVarToDateTime(Variant::FromDate(d)), d);
        QCOMPARE(kvVarToDateTime(Variant("not a date")), 0.0);
    }

    void splittingAndDigits()
    {
        QCOMPARE(StrToArray("1,2,3", ","), QStringList({"1", "2", "3"}));
        QCOMPARE(StrToArray("a,,b", ","), QStringList({"a", "", "b"}));
        // An empty text gives an empty list, unlike QString::split, which would give one empty
        // entry. Empty fields between separators are kept, as in the line above.
        QCOMPARE(StrToArray("", ","), QStringList());
        QCOMPARE(StrToArray("L_ID;L_ZTBH", ";"), QStringList({"L_ID", "L_ZTBH"}));
        QVERIFY(isNumeric("0123"));
        // Only plain digits count: a sign, a decimal point, a blank and full-width digits are all
        // refused. The last text is not ASCII, hence fromUtf8.
        for (const char* t : {"", "12a", "-1", "1.5", " 1", "１２"})
            QVERIFY2(!isNumeric(QString::fromUtf8(t)), t);
    }

    // Values compare as the operator sees them: a number or a date against a text that reads
    // as one compares by value, in either order; other mixed kinds never compare equal.
    void compareValues_data()
    {
        QTest::addColumn<Variant>("a");
        QTest::addColumn<Variant>("b");
        QTest::addColumn<int>("expected"); // VarCompareValue(a, b); (b, a) gives the opposite
        const TDateTime day = EncodeDate(2024, 3, 1);
        QTest::newRow("int and double") << Variant(1) << Variant(1.0) << 0;
        QTest::newRow("date and double") << Variant::FromDate(day) << Variant(day) << 0;
        QTest::newRow("date with time and double") << Variant::FromDate(day + 0.5) << Variant(day + 0.5) << 0;
        QTest::newRow("date and later double") << Variant::FromDate(day) << Variant(day + 1) << -1;
        QTest::newRow("number and its text") << Variant(1) << Variant("1") << 0;
        QTest::newRow("number and a longer text") << Variant(1.5) << Variant(" 1.50 ") << 0;
        QTest::newRow("currency and text") << Variant::FromCurrency(2.25) << Variant("2.25") << 0;
        // By value 2 comes before 10. Compared as texts, "2" would come after "10" and the answer
        // would be 1.
        QTest::newRow("number and larger text") << Variant(2) << Variant("10") << -1;
        // Unequal kinds still get a fixed order, number before text here, so that swapping the
        // arguments swaps the sign.
        QTest::newRow("number and other text") << Variant(1) << Variant("a") << -1;
        QTest::newRow("date and its text") << Variant::FromDate(day) << Variant("2024-03-01") << 0;
        QTest::newRow("date and later text") << Variant::FromDate(day) << Variant("2024-03-02") << -1;
        QTest::newRow("texts exact") << Variant("a") << Variant("b") << -1;
        // Values are converted only when one side is not a text. Two texts compare character by
        // character, so "1" comes before the longer "1.0".
        QTest::newRow("texts that read as numbers") << Variant("1") << Variant("1.0") << -1; // both texts
        QTest::newRow("null and null") << Variant::Null() << Variant::Null() << 0;
        // Null equals Null but comes before an empty text and before zero, so it is not treated as
        // either of them.
        QTest::newRow("null and value") << Variant::Null() << Variant("") << -1;
        QTest::newRow("null and zero") << Variant::Null() << Variant(0) << -1;
        QTest::newRow("equal arrays") << VarArrayOf({1, 5}) << VarArrayOf({1, 5}) << 0;
        // The rule for a number against its text also holds inside arrays, element by element.
        QTest::newRow("arrays of number and text") << VarArrayOf({1, "x"}) << VarArrayOf({"1", "x"}) << 0;
        QTest::newRow("arrays differ") << VarArrayOf({1, 5}) << VarArrayOf({1, 6}) << -1;
        QTest::newRow("true and text") << Variant(true) << Variant("True") << -1;
    }
    void compareValues()
    {
        QFETCH(Variant, a);
        QFETCH(Variant, b);
        QFETCH(int, expected);
        QCOMPARE(VarCompareValue(a, b), expected);
        // Swapping the arguments must flip the sign. This also pins the size of the answer to -1,
        // 0 or 1, since the values are compared exactly.
        QCOMPARE(VarCompareValue(b, a), -expected);
    }

    void iif()
    {
        // The two choices have different types, so the result is a Variant holding whichever was
        // picked.
        QCOMPARE(IIF(true, 1, "x"), Variant(1));
        QCOMPARE(IIF(false, 1, "x"), Variant("x"));
    }

    // IndexOf finds keys (arrays by their elements) and stays right through deletions,
    // also with equal values stored twice.
    void variantList()
    {
        TVariantList list;
        // Add returns the index of the new entry, and a repeated value still gets an entry of its
        // own.
        QCOMPARE(list.Add(VarArrayOf({1, 5})), 0);
        list.Add(VarArrayOf({2, 5}));
        list.Add("x");
        list.Add(VarArrayOf({1, 5})); // duplicate of 0
        list.Add(3);
        QCOMPARE(list.IndexOf(VarArrayOf({1, 5})), 0);
        QCOMPARE(list.IndexOf(VarArrayOf({2, 5})), 1);
        QCOMPARE(list.IndexOf(3.0), 4); // numbers by value
        QCOMPARE(list.IndexOf(VarArrayOf({5, 1})), -1);
        // The list is now {2,5}, "x", {1,5}, 3. Each later entry moved down by one, so the lookups
        // below must not return the indexes from before the deletion.
        list.Delete(0); // the duplicate becomes the first
        QCOMPARE(list.IndexOf(VarArrayOf({1, 5})), 2);
        QCOMPARE(list.IndexOf(VarArrayOf({2, 5})), 0);
        QCOMPARE(list.IndexOf(3), 3);
        // This removes the last {1,5} and leaves {2,5}, "x", 3, so lookups of that key must now
        // fail.
        list.Delete(2);
        QCOMPARE(list.IndexOf(VarArrayOf({1, 5})), -1);
        QCOMPARE(list.IndexOf("x"), 1);
        QCOMPARE(list.Count(), 3);
        // With three entries the valid indexes are 0 to 2, so an index equal to Count already
        // throws.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, list.Delete(3));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, list.Get(-1));
        list.Clear();
        QCOMPARE(list.IndexOf("x"), -1);
    }

    // Many deletions (past the point where the list compacts) keep Get and IndexOf in step
    // with a plain list of the same operations.
    void variantListAgainstPlainList()
    {
        TVariantList list;
        QList<Variant> plain;
        // A fixed seed repeats the same operations on each run, so a failure can be reproduced.
        QRandomGenerator rng(12345);
        for (int round = 0; round < 3000; ++round) {
            // About two rounds in three add and one deletes, so the list grows by roughly a third
            // of an entry per round. An empty list must add, as there is nothing to delete.
            if (plain.isEmpty() || rng.bounded(3) != 0) {
                // With 400 possible keys and far more additions, equal values pile up and IndexOf
                // has to pick the first of them.
                const Variant v = VarArrayOf({int(rng.bounded(400)), 5});
                QCOMPARE(list.Add(v), int(plain.size()));
                plain.append(v);
            } else {
                const int at = rng.bounded(int(plain.size()));
                list.Delete(at);
                plain.removeAt(at);
            }
            // Comparing the whole list is slow, so it is done on every 97th round, starting with
            // round 0.
            if (round % 97 == 0) {
                QCOMPARE(list.Count(), int(plain.size()));
                QCOMPARE(list.Items(), plain);
                // Keys that are absent at the moment are checked too, as both sides answer -1 for
                // them.
                for (int k = 0; k < 400; k += 7) {
                    const Variant key = VarArrayOf({k, 5});
                    QCOMPARE(list.IndexOf(key), int(plain.indexOf(key)));
                }
                if (!plain.isEmpty()) {
                    const int at = rng.bounded(int(plain.size()));
                    QCOMPARE(list.Get(at), plain[at]);
                }
            }
        }
        // Deleting from the front until nothing is left moves every remaining entry each time. The
        // list must then start again at index 0.
        while (!plain.isEmpty()) {
            list.Delete(0);
            plain.removeFirst();
        }
        QCOMPARE(list.Count(), 0);
        QCOMPARE(list.Add(1), 0);
        QCOMPARE(list.IndexOf(1), 0);
    }

    // Adding only what is absent, one at a time or a batch at once (the list's one-pass fill
    // when it is empty), keeps the first of equal values and stays in step with a plain list.
    void variantListAddIfAbsent()
    {
        QRandomGenerator rng(777);
        for (int round = 0; round < 60; ++round) {
            TVariantList list;
            QList<Variant> plain;
            // This is the plain model of "add if absent": a linear search, then an append, which
            // keeps the first of equal values in its place.
            auto addAbsent = [&](const Variant& v) {
                if (!plain.contains(v))
                    plain.append(v);
            };
            for (int step = 0; step < 6; ++step) {
                const int op = rng.bounded(4);
                // A batch at step 0 meets an empty list and later batches mostly meet a filled
                // one, so both ways of filling are exercised.
                if (op == 0 || (op == 1 && step == 0)) {
                    std::vector<Variant> batch;
                    // Up to 299 values are drawn from 200 keys, so a batch can repeat values
                    // within itself, and it can also be empty.
                    for (int i = rng.bounded(300); i > 0; --i)
                        batch.push_back(VarArrayOf({int(rng.bounded(200)), 5}));
                    list.AddAllIfAbsent(batch);
                    for (const Variant& v : batch)
                        addAbsent(v);
                } else if (op == 1) {
                    const Variant v = VarArrayOf({int(rng.bounded(200)), 5});
                    // The expected answer is read from the plain list, so this line must come
                    // before addAbsent changes it.
                    QCOMPARE(list.AddIfAbsent(v), !plain.contains(v));
                    addAbsent(v);
                } else if (op == 2) {
                    // A plain Add may store a value twice, so later batches and deletions also run
                    // on a list that holds duplicates.
                    const Variant v = VarArrayOf({int(rng.bounded(200)), 5});
                    list.Add(v);
                    plain.append(v);
                } else if (!plain.isEmpty()) {
                    for (int i = rng.bounded(40); i > 0 && !plain.isEmpty(); --i) {
                        const int at = rng.bounded(int(plain.size()));
                        list.Delete(at);
                        plain.removeAt(at);
                    }
                }
                QCOMPARE(list.Count(), int(plain.size()));
                QCOMPARE(list.Items(), plain);
                for (int k = 0; k < 200; k += 3) {
                    const Variant key = VarArrayOf({k, 5});
                    QCOMPARE(list.IndexOf(key), int(plain.indexOf(key)));
                }
            }
        }
    }

    void listSortIsStable()
    {
        // The order field records the starting position for the reader. The comparison ignores it,
        // so b and d tie on key 1, and a and c tie on key 2.
        struct Item { int key; int order; };
        Item a{2, 0}, b{1, 1}, c{2, 2}, d{1, 3};
        QList<void*> list{&a, &b, &c, &d};
        doListSort(list, [](void* x, void* y) {
            return static_cast<Item*>(x)->key - static_cast<Item*>(y)->key;
        });
        // The pointers themselves are compared, so a swap of two items with equal keys would show:
        // b must stay before d, and a before c.
        QList<void*> expected{&b, &d, &a, &c};
        QCOMPARE(list, expected);
    }
};

KV_TEST_MAIN(tst_ruZev)
#include "tst_ruZev.moc"
