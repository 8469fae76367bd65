// The control library's value combo and date pickers as the dialogs use them.
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QtTest>

#include "ControlKinds.h"
#include "DateUtils.h"
#include "kvCalendar.h"
#include "kvComboBox.h"
#include "TestMain.h"

class tst_kvControls : public QObject {
    Q_OBJECT

    static void FillZhlx(TkvComboBoxValue& cb)
    {
        cb.AddItemValue("总清算账户", "1");
        cb.AddItemValue("直销账户", "2");
    }

private slots:
    void valueFollowsCodes()
    {
        TkvComboBoxValue cb;
        FillZhlx(cb);
        QCOMPARE(cb.Value(), QString()); // nothing chosen yet
        cb.SetValue("2");
        QCOMPARE(cb.ItemIndex(), 1);
        QCOMPARE(cb.Text(), QString("直销账户"));
        cb.SetChoiceText("总清算账户");
        QCOMPARE(cb.Value(), QString("1"));
        cb.SetValue("9");
        QCOMPARE(cb.ItemIndex(), -1);
        QCOMPARE(cb.Value(), QString());
        // The published value is what the dialogs read and write by name.
        SetPublishedProperty(&cb, "Value", QString("2"));
        QCOMPARE(PublishedProperty(&cb, "Value").toString(), QString("2"));
        cb.Clear();
        QCOMPARE(cb.Items().Count(), 0);
        QCOMPARE(cb.Values().Count(), 0);
        QCOMPARE(cb.Value(), QString());
    }

    // A code list shorter than the items has no code for the extra item.
    void shortCodeListGivesNoValue()
    {
        TkvComboBoxValue cb;
        cb.Items().Add("a");
        cb.Items().Add("b");
        cb.Values().Add("1");
        cb.SetItemIndex(1);
        QCOMPARE(cb.Value(), QString());
    }

    // A changed choice is reported once; choosing the same item again reports nothing.
    void valueChangeIsReported()
    {
        TkvComboBoxValue cb;
        FillZhlx(cb);
        int changes = 0;
        cb.OnChange = [&](QObject* sender) {
            QCOMPARE(sender, &cb);
            ++changes;
        };
        cb.SetValue("2");
        cb.SetValue("2");
        cb.SetChoiceText("直销账户");
        QCOMPARE(changes, 1);
        cb.SetValue("1");
        QCOMPARE(changes, 2);
    }

    // After both lists are replaced the refresh keeps the chosen code when it is still listed.
    void refreshAfterReplacingLists()
    {
        TkvComboBoxValue cb;
        FillZhlx(cb);
        cb.SetValue("2");
        TStringList items, values;
        items.SetCommaText("甲,直销账户,乙");
        values.SetCommaText("0,2,3");
        cb.Items().Assign(items);
        cb.Values().Assign(values);
        cb.RefreshList(true);
        QCOMPARE(cb.Value(), QString("2"));
        QCOMPARE(cb.ItemIndex(), 1);
        cb.RefreshList(false);
        QCOMPARE(cb.ItemIndex(), -1);
        values.SetCommaText("7,8,9");
        cb.Values().Assign(values);
        cb.SetValue("8");
        values.SetCommaText("1,3");
        items.SetCommaText("x,y");
        cb.Items().Assign(items);
        cb.Values().Assign(values);
        cb.RefreshList(true);
        QCOMPARE(cb.ItemIndex(), -1); // the old code is gone
    }

    // The refresh brings back the code chosen last, whichever way it was chosen; choosing by
    // text reports the change as choosing by value does (setting ItemIndex from code does not).
    void refreshFollowsEveryWayOfChoosing_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("changes");
        QTest::newRow("value") << "value" << 1;
        QTest::newRow("text") << "text" << 1;
        QTest::newRow("Text property") << "property" << 1;
        QTest::newRow("ItemIndex") << "index" << 0;
        QTest::newRow("operator's key") << "key" << 1;
    }
    void refreshFollowsEveryWayOfChoosing()
    {
        QFETCH(QString, way);
        QFETCH(int, changes);
        TkvComboBoxValue cb;
        FillZhlx(cb);
        cb.SetValue("1");
        cb.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cb));
        int changed = 0;
        cb.OnChange = [&](QObject*) { ++changed; };
        if (way == "value")
            cb.SetValue("2");
        else if (way == "text")
            cb.SetText("直销账户");
        else if (way == "property")
            QVERIFY(cb.setProperty("Text", QString("直销账户")));
        else if (way == "index")
            cb.SetItemIndex(1);
        else
            QTest::keyClick(&cb, Qt::Key_Down);
        QCOMPARE(cb.Value(), QString("2"));
        QCOMPARE(changed, changes);

        // New lists in which code 2 sits elsewhere, and code 1 where 2 was.
        TStringList items, values;
        items.SetCommaText("乙,总清算账户,直销账户");
        values.SetCommaText("3,1,2");
        cb.Items().Assign(items);
        cb.Values().Assign(values);
        cb.RefreshList(true);
        QCOMPARE(cb.ItemIndex(), 2);
        QCOMPARE(cb.Value(), QString("2"));
        QCOMPARE(cb.Text(), QString("直销账户"));
        QCOMPARE(changed, changes); // the refresh reports nothing
        // A text no item shows clears the choice, reported, and is remembered as no code.
        cb.SetText("无此项");
        QCOMPARE(cb.ItemIndex(), -1);
        QCOMPARE(changed, changes + 1);
        cb.RefreshList(true);
        QCOMPARE(cb.ItemIndex(), -1);
    }

    // A read-only box shows its choice but the operator cannot change it.
    void readOnlyTakesNoInput()
    {
        TkvComboBoxValue cb;
        FillZhlx(cb);
        cb.SetValue("1");
        cb.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cb));
        QVERIFY(HasPublishedProperty(&cb, "ReadOnly"));
        SetPublishedProperty(&cb, "ReadOnly", true);
        QTest::keyClick(&cb, Qt::Key_Down);
        QCOMPARE(cb.Value(), QString("1"));
        QTest::mouseClick(&cb, Qt::LeftButton);
        QVERIFY(!cb.DroppedDown());
        cb.SetReadOnly(false);
        QTest::keyClick(&cb, Qt::Key_Down);
        QCOMPARE(cb.Value(), QString("2"));
    }

    // The properties the base dialog looks up by name exist on the pickers.
    void pickerPublishesDialogProperties()
    {
        TkvfDateTimePicker p;
        for (const char* name : {"ReadOnly", "Color", "Font", "Enabled", "Checked", "Value"})
            QVERIFY2(HasPublishedProperty(&p, name), name);
        SetPublishedProperty(&p, "Color", QVariant::fromValue(unsigned(clBtnFace)));
        QCOMPARE(p.Color(), unsigned(clBtnFace));
    }

    // A new picker proposes today, as the operator expects, not the calendar's day zero.
    void newPickerShowsToday()
    {
        const TDateTime today = Date();
        TkvfDateTimePicker p;
        QCOMPARE(p.Date(), today);
        QCOMPARE(p.DisplayText(), FormatDateTime("yyyy-mm-dd", today));
    }

    void pickerValue()
    {
        TkvfDateTimePicker p;
        const TDateTime day = EncodeDate(2024, 6, 30);
        p.SetValue(Variant::FromDate(day));
        QVERIFY(p.Checked());
        QCOMPARE(p.Value(), Variant::FromDate(day));
        QCOMPARE(p.DisplayText(), QString("2024-06-30"));
        p.SetValue(Variant::Null()); // an open end date
        QVERIFY(p.ShowCheckbox());
        QVERIFY(!p.Checked());
        QVERIFY(p.Value().IsNull());
        QCOMPARE(p.Date(), day); // the date itself is left as it was
        p.SetValue("2024-07-01");
        QCOMPARE(p.Date(), EncodeDate(2024, 7, 1));
        p.SetValue("garbage");
        QCOMPARE(p.Date(), EncodeDate(2024, 7, 1));
        // A number that is no date raises and leaves the picker as it was, still usable.
        QVERIFY_THROWS_EXCEPTION(EConvertError, p.SetValue(qQNaN()));
        QVERIFY_THROWS_EXCEPTION(EConvertError, p.SetValue(1e12));
        QCOMPARE(p.Date(), EncodeDate(2024, 7, 1));
        p.SetFormat("yyyy/MM/dd");
        QCOMPARE(p.DisplayText(), QString("2024/07/01"));
    }

    // Format "'" blanks the field; the empty format shows the date again.
    void blankFormat()
    {
        TkvfDateTimePicker p;
        p.SetDateTime(EncodeDate(2024, 1, 2));
        p.SetFormat("'");
        QVERIFY(p.IsBlank());
        QCOMPARE(p.DisplayText(), QString());
        QCOMPARE(p.Edit()->palette().color(QPalette::Text).alpha(), 0); // nothing drawn
        // The blank field still takes the operator's date, and says so.
        int changes = 0;
        p.OnChange = [&](QObject*) { ++changes; };
        p.Edit()->setDate(QDate(2024, 1, 9));
        QCOMPARE(changes, 1);
        QCOMPARE(p.Date(), EncodeDate(2024, 1, 9));
        p.SetFormat("");
        QVERIFY(p.Edit()->palette().color(QPalette::Text).alpha() > 0);
        p.SetDateTime(EncodeDate(2024, 1, 2));
        QVERIFY(!p.IsBlank());
        QCOMPARE(p.DisplayText(), QString("2024-01-02"));
        p.SetFormat("yyyy年MM月dd日");
        QCOMPARE(p.DisplayText(), QString("2024年01月02日"));
    }

    // The operator's click on the check box raises OnChange, then OnClick; code raises neither.
    void checkBoxEvents()
    {
        TkvfDateTimePicker p;
        p.SetShowCheckbox(true);
        p.SetChecked(false);
        QStringList events;
        p.OnChange = [&](QObject*) { events << QString("change:%1").arg(p.Checked()); };
        p.OnClick = [&](QObject*) { events << QString("click:%1").arg(p.Checked()); };
        p.SetChecked(true);
        p.SetDateTime(EncodeDate(2024, 1, 2));
        QCOMPARE(events, QStringList());
        p.SetChecked(false);
        p.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p));
        QTest::mouseClick(p.CheckBox(), Qt::LeftButton);
        QCOMPARE(events, QStringList({"change:1", "click:1"}));
        QVERIFY(p.Value().IsDate());
        // Read-only: the click changes nothing.
        p.SetReadOnly(true);
        QTest::mouseClick(p.CheckBox(), Qt::LeftButton);
        QVERIFY(p.Checked());
        QCOMPARE(events.size(), 2);
    }

    // The operator's edit of the day changes the date and keeps the time; a time picker keeps the day.
    void operatorEdits()
    {
        TkvfDateTimePicker p;
        const TDateTime start = EncodeDate(2024, 1, 2) + EncodeTime(8, 0, 0);
        p.SetDateTime(start);
        int changes = 0;
        p.OnChange = [&](QObject*) { ++changes; };
        p.Edit()->setDateTime(QDateTime(QDate(2024, 1, 5), QTime(0, 0), Qt::UTC));
        QCOMPARE(changes, 1);
        QCOMPARE(p.DateTime(), EncodeDate(2024, 1, 5) + EncodeTime(8, 0, 0));

        TkvfDateTimePicker t;
        t.SetKind(dtkTime);
        t.SetDateTime(start);
        QCOMPARE(t.DisplayText(), QString("08:00:00"));
        t.Edit()->setTime(QTime(9, 30, 0));
        QCOMPARE(t.DateTime(), EncodeDate(2024, 1, 2) + EncodeTime(9, 30, 0));
    }
};

KV_TEST_MAIN(tst_kvControls)
#include "tst_kvControls.moc"
