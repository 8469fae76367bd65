// The filter-conditions dialog: rows typed by their field, "新增筛选项", and the conditions
// remembered in section "LastSelect" of the host's settings file.

#include <QApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "BaseListFrame_Select.h"
#include "ControlKinds.h"
#include "DateUtils.h"
#include "Keys.h"
#include "ModalDriver.h"
#include "kvCalendar.h"
#include "kvComboBox.h"
#include "kvIniFile.h"
#include "kvPubUtils.h"
#include "TestMain.h"

namespace {

// A field's place in kFields is the index that ChooseField takes, as long as Fill skips nothing: 0
// is 科目代码, 1 is 金额, 2 is 日期 and 3 is 名称. The type text decides which editor and which comparisons
// a row gets.
struct OfferedField {
    const char* title;
    const char* name;
    const char* type;
};
// What the list frame offers: column titles, field names and types.
const OfferedField kFields[] = {
    {"科目代码", "VC_KMDM", "string"},
    {"金额", "EN_JE", "number"},
    {"日期", "D_RQ", "date"},
    {"名称", "VC_MC", "string"},
};

// Fills the dialog as the list frame does before showing it.
void Fill(TSelectForm& form, int skipFirst = 0)
{
    // All ten rows get their field list up front, hidden ones included, because a row that appears
    // later on a button press or a restore must already have its choices. Rows count from 1.
    for (int k = 1; k <= TSelectForm::MaxConditions; ++k) {
        for (size_t i = skipFirst; i < std::size(kFields); ++i)
            form.zd[k]->AddItemValue(QString::fromUtf8(kFields[i].title), QString::fromLatin1(kFields[i].name));
        form.zd[k]->SetItemIndex(0);
    }
    // FieldTypes runs parallel to the combo items: entry i is the type of item i. Both loops must
    // therefore skip the same fields, or a row would get the editor of a neighbouring field.
    form.FieldTypes.clear();
    for (size_t i = skipFirst; i < std::size(kFields); ++i)
        form.FieldTypes << QString::fromLatin1(kFields[i].type);
    // Comes last, once the field lists and the types describe the same fields.
    form.zd1Change(nullptr);
}

QStringList ComboValues(const TkvComboBoxValue* box) { return box->Values().ToQStringList(); }

// Stands in for the operator's choice in row k, counted from 1, with the item index counted from
// 0. The index is set before zdChange is called, so that the row is rebuilt for the new field.
void ChooseField(TSelectForm& form, int k, int index)
{
    form.zd[k]->SetItemIndex(index);
    form.zdChange(k);
}

QString ReadKey(const QString& file, const QString& key)
{
    return TkvIniFile(file).ReadString("LastSelect", key, "<none>");
}

} // namespace

class TestSelectForm : public QObject {
    Q_OBJECT
private slots:
    // Test mode points the standard locations at test directories, so a run leaves the user's own
    // settings alone.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init();
    void cleanup();

    void firstUseShowsOneRow();
    void ninePressesShowTenRows();
    void changingFieldTypeSwapsEditorAndComparisons();
    void okSavesTwoRowsAndNextShowRestoresThem();
    void restoreAfterMinimiseKeepsWhatWasTyped();
    void restoredRowsCloseUpBehindDroppedFields();
    void atMostTenRowsComeBack();
    void damagedCountReadsOnlyTheRowsThere();
    void settingsFileIsNeverCreatedAndCancelWritesNothing();

private:
    // Owned by the running test: init() creates it and cleanup() deletes it together with the
    // files in it, so no test sees the conditions another one saved.
    QTemporaryDir* m_dir = nullptr;
    QString m_ini;
    void CreateSettingsFile(const QByteArray& text = QByteArray());
};

void TestSelectForm::init()
{
    // Only the name of the settings file is fixed here; the file itself is not made. A test that
    // needs one calls CreateSettingsFile, since the dialog behaves differently when the file is
    // absent.
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_ini = m_dir->filePath("kvhost.ini");
    SetIniFilenameOverride(m_ini);
}

void TestSelectForm::cleanup()
{
    SetIniFilenameOverride(QString());
    delete m_dir;
    m_dir = nullptr;
    // A dialog still on screen fails the test that left it there and is named in the message. The
    // check stands last because a failed QVERIFY2 returns at once, and the directory and the
    // override must be gone by then.
    QVERIFY2(NoTopLevelLeft(), qPrintable(VisibleTopLevels().join(", ")));
}

void TestSelectForm::CreateSettingsFile(const QByteArray& text)
{
    // The file closes when f leaves scope, so the text is on disk when the helper returns. A
    // failed QVERIFY returns from this helper and marks the test as failed, but the calling test
    // carries on.
    QFile f(m_ini);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

void TestSelectForm::firstUseShowsOneRow()
{
    CreateSettingsFile();
    TSelectForm form;
    Fill(form);
    QCOMPARE(form.Caption(), QStringLiteral("筛选条件设置"));
    QCOMPARE(form.Position(), poScreenCenter);
    QCOMPARE(form.ConditionCount, 1);
    QCOMPARE(form.Height(), 150);
    QVERIFY(form.PanelHead->isHidden());
    QCOMPARE(form.BBtnOK->x(), 186);
    QCOMPARE(form.BBtnOK->ModalResult(), int(mrOk));
    QCOMPARE(form.BBtnCancel->x(), 290);
    QCOMPARE(form.ToolButton1->Caption(), QStringLiteral("新增筛选项"));
    // Tab orders of the description within the middle panel.
    const std::pair<QWidget*, int> orders[] = {
        {form.Edit[1], 0}, {form.Edit[3], 2}, {form.zd[1], 3}, {form.tj[4], 10}, {form.Edit[4], 11},
        {form.zd[5], 12}, {form.Edit[10], 29}, {form.cEdit[1], 30}, {form.dEdit[10], 49}, {form.ToolButton1, 50}};
    // The sampled numbers fit three orders per row from row 4 on, with row k starting at 3 * (k -
    // 1): zd[5] at 12, Edit[10] at 27 + 2 = 29. The ten cEdit then fill 30 to 39, the ten dEdit 40
    // to 49, and the button follows at 50.
    for (const auto& [control, order] : orders)
        QCOMPARE(TabOrder(control), order);
    form.show();
    QVERIFY(!form.zd[1]->isHidden() && !form.tj[1]->isHidden() && !form.Edit[1]->isHidden());
    QVERIFY(form.cEdit[1]->isHidden() && form.dEdit[1]->isHidden());
    for (int k = 2; k <= 10; ++k)
        QVERIFY(form.zd[k]->isHidden() && form.tj[k]->isHidden() && form.Edit[k]->isHidden());
    // These are the comparisons of a text field. The preset one is "0", shown as 等于, and not the
    // first item "99".
    QCOMPARE(ComboValues(form.tj[1]), (QStringList{"99", "0", "1", "2", "3", "4", "5"}));
    QCOMPARE(form.tj[1]->Text(), QStringLiteral("等于"));
    QCOMPARE(form.zd[1]->geometry(), QRect(22, 40, 114, 20));
    QCOMPARE(form.Edit[1]->geometry(), QRect(237, 40, 129, 21));
    // Row 1 sits inside the window above the foot strip.
    QVERIFY(form.PanelMiddle->geometry().bottom() < form.PanelFoot->y());
    // bottom() is the last pixel line inside a rectangle, y + height - 1, here 40 + 20 - 1 = 59. A
    // strict "less than" the panel's height therefore means the row lies wholly inside.
    QVERIFY(form.zd[1]->geometry().bottom() < form.PanelMiddle->height());
    form.hide();

    // As the operator meets it: typing right after opening goes to the first value (not to
    // 确定), and Tab walks the visible row in the order of the description, then the button,
    // then the foot.
    const QList<QWidget*> stops{form.Edit[1], form.zd[1], form.tj[1], form.ToolButton1, form.BBtnOK, form.BBtnCancel};
    QString first;
    QStringList walk;
    // ShowModal blocks until the dialog closes, so the driver has to exist before the call, and
    // its callback does the typing while the dialog is up.
    ModalDriver driver([&](QWidget*) {
        // Focus arrives only after the window system has activated the window, so the test waits
        // for it before reading it or sending keys.
        QTRY_VERIFY(FocusedAmong(stops));
        first = FocusedAmong(stops)->objectName();
        TypeText("xj 1");
        // Six steps over six stops must end where they began. The closing "Edit1" in the expected
        // walk shows that Tab wraps round and that no other control takes the focus in between.
        walk = TabWalk(6, stops);
        PressKey(Qt::Key_Escape);
    });
    QCOMPARE(form.ShowModal(), int(mrCancel));
    QCOMPARE(first, QString("Edit1"));
    QCOMPARE(form.Edit[1]->text(), QStringLiteral("xj 1"));
    QCOMPARE(walk, (QStringList{"zd1", "tj1", "ToolButton1", "BBtnOK", "BBtnCancel", "Edit1"}));
}

void TestSelectForm::ninePressesShowTenRows()
{
    TSelectForm form;
    Fill(form);
    form.show();
    // Height and top are noted before the presses so that the growth can be measured: nine rows of
    // 30 make 270, and the top moves up by half of that, 135, which keeps the dialog centred on
    // the same spot.
    const int height = form.Height();
    const int top = form.Top();
    for (int press = 1; press <= 9; ++press)
        form.ToolButton1->click();
    QCOMPARE(form.ConditionCount, 10);
    QCOMPARE(form.Height(), height + 270);
    QCOMPARE(form.Top(), top - 135);
    QVERIFY(!form.ToolButton1->isEnabled());
    for (int k = 1; k <= 10; ++k) {
        QVERIFY(!form.zd[k]->isHidden() && !form.tj[k]->isHidden() && !form.Edit[k]->isHidden());
        QCOMPARE(form.tj[k]->Value(), QStringLiteral("0"));
    }
    // The tenth row fits above the foot strip.
    QVERIFY(form.Edit[10]->mapTo(&form, QPoint(0, form.Edit[10]->height())).y() <= form.PanelFoot->y());
    // A press from code once the button is off changes nothing.
    form.ToolButton1Click(nullptr);
    QCOMPARE(form.ConditionCount, 10);
    QCOMPARE(form.Height(), height + 270);
    form.hide();
}

void TestSelectForm::changingFieldTypeSwapsEditorAndComparisons()
{
    TSelectForm form;
    Fill(form);
    form.Edit[1]->setText("typed");
    ChooseField(form, 1, 2);   // 日期
    // The form is never shown in this test. isHidden() reads each editor's own state, whereas
    // isVisible() would be false for all of them under a parent that is not shown.
    QVERIFY(form.Edit[1]->isHidden() && form.cEdit[1]->isHidden());
    QVERIFY(!form.dEdit[1]->isHidden());
    QVERIFY(form.dEdit[1]->ShowCheckbox() && form.dEdit[1]->Checked());
    QCOMPARE(form.dEdit[1]->DateTime(), GetAccountDate());
    // A date offers 6 and 7 in place of the text comparisons 2 to 5. The choice falls back to
    // index 1, value "0", because a comparison picked for the old type may not exist in the new
    // list.
    QCOMPARE(ComboValues(form.tj[1]), (QStringList{"99", "0", "1", "6", "7"}));
    QCOMPARE(form.tj[1]->ItemIndex(), 1);
    QCOMPARE(form.tj[1]->Text(), QStringLiteral("等于"));
    ChooseField(form, 1, 1);   // 金额
    QVERIFY(!form.cEdit[1]->isHidden() && form.dEdit[1]->isHidden() && form.Edit[1]->isHidden());
    ChooseField(form, 1, 3);   // 名称: the text typed before is still there
    QVERIFY(!form.Edit[1]->isHidden());
    // Each row has three editors of its own and only swaps which one shows, so a detour through
    // other types loses nothing.
    QCOMPARE(form.Edit[1]->text(), QStringLiteral("typed"));
    // No chosen field: the row edits text.
    form.zd[1]->SetItemIndex(-1);
    form.zdChange(1);
    QVERIFY(!form.Edit[1]->isHidden());
}

void TestSelectForm::okSavesTwoRowsAndNextShowRestoresThem()
{
    // The foreign section is there to prove that saving touches LastSelect and leaves the host's
    // other settings in the file.
    CreateSettingsFile("[Other]\nKeep=1\n");
    {
        // This dialog lives in its own block and is destroyed before the second one is built, so
        // what the second shows has come through the file.
        TSelectForm form;
        Fill(form);
        form.tj[1]->SetValue("4");
        form.Edit[1]->setText("现金");
        form.ToolButton1->click();
        // The field has to be chosen before the comparison: the change of type rebuilds the list,
        // and "6" is not among the comparisons of a text field.
        ChooseField(form, 2, 1);
        form.tj[2]->SetValue("6");
        form.cEdit[2]->setValue(100);
        ModalDriver driver([&](QWidget*) { form.BBtnOK->click(); });
        QCOMPARE(form.ShowModal(), int(mrOk));
        QVERIFY(driver.Closed());
    }
    // The keys carry the row number, counted from 1, and a row stores the field's name and not its
    // title. The number 100 is written as plain "100", without decimals.
    const QList<std::pair<const char*, const char*>> saved = {
        {"iCount", "2"}, {"FieldName1", "VC_KMDM"}, {"FieldTJ1", "4"}, {"FieldValue1", "现金"},
        {"FieldName2", "EN_JE"}, {"FieldTJ2", "6"}, {"FieldValue2", "100"}};
    for (const auto& [key, value] : saved)
        QCOMPARE(ReadKey(m_ini, key), QString::fromUtf8(value));
    QCOMPARE(TkvIniFile(m_ini).ReadString("Other", "Keep", ""), QStringLiteral("1"));

    TSelectForm again;
    Fill(again);
    again.show();
    const int restoredHeight = again.Height();
    QCOMPARE(again.ConditionCount, 2);
    QCOMPARE(again.zd[1]->Value(), QStringLiteral("VC_KMDM"));
    QCOMPARE(again.tj[1]->Value(), QStringLiteral("4"));
    QCOMPARE(again.tj[1]->Text(), QStringLiteral("包含"));
    QCOMPARE(again.Edit[1]->text(), QStringLiteral("现金"));
    QCOMPARE(again.zd[2]->Value(), QStringLiteral("EN_JE"));
    QCOMPARE(again.tj[2]->Value(), QStringLiteral("6"));
    QVERIFY(!again.cEdit[2]->isHidden() && again.Edit[2]->isHidden());
    QCOMPARE(again.cEdit[2]->Value(), 100.0);
    QVERIFY(again.zd[3]->isHidden());
    // Every restored row grew the window, the first included.
    QCOMPARE(restoredHeight, 150 + 2 * 30);
    again.hide();
}

void TestSelectForm::restoreAfterMinimiseKeepsWhatWasTyped()
{
    // The show step restores the remembered rows once; minimising and restoring the dialog
    // neither grows it nor puts the remembered values back over the operator's.
    CreateSettingsFile("[LastSelect]\niCount=2\nFieldName1=VC_MC\nFieldValue1=old\n"
                       "FieldName2=EN_JE\nFieldValue2=5\n");
    TSelectForm form;
    Fill(form);
    // The callback only collects values and the comparisons follow after ShowModal. A QCOMPARE
    // that failed inside the lambda would return from it before Escape is sent.
    int height = 0;
    QString afterRestore;
    int countAfterRestore = 0;
    ModalDriver driver([&](QWidget*) {
        height = form.Height();
        form.Edit[1]->setFocus();
        form.Edit[1]->selectAll();
        TypeText("new");
        form.setWindowState(Qt::WindowMinimized);
        form.setWindowState(Qt::WindowNoState);
        // The operator brings the restored dialog to the front before going on with the keys.
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // The focus comes back some time after activation, and the text counts as the operator's
        // only when the same edit field has it again.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.Edit[1]));
        afterRestore = form.Edit[1]->text();
        countAfterRestore = form.ConditionCount;
        PressKey(Qt::Key_Escape);
    });
    QCOMPARE(form.ShowModal(), int(mrCancel));
    QCOMPARE(height, 150 + 2 * 30);
    QCOMPARE(form.Height(), height);
    QCOMPARE(afterRestore, QStringLiteral("new"));
    QCOMPARE(countAfterRestore, 2);
}

void TestSelectForm::restoredRowsCloseUpBehindDroppedFields()
{
    CreateSettingsFile("[LastSelect]\niCount=4\n"
                       "FieldName1=VC_KMDM\nFieldTJ1=2\nFieldValue1=10\n"
                       "FieldName2=D_RQ\nFieldTJ2=7\nFieldValue2=2024-02-29\n"
                       "FieldName3=EN_JE\nFieldValue3=abc\n"
                       "FieldName4=D_RQ\nFieldValue4=not a date\n");
    TSelectForm form;
    Fill(form, 1);   // the grid no longer offers VC_KMDM
    form.show();
    // Four rows are stored, but VC_KMDM is not offered, so rows 2, 3 and 4 of the file become rows
    // 1, 2 and 3. Each keeps its own comparison and value while moving up.
    QCOMPARE(form.ConditionCount, 3);
    QCOMPARE(form.zd[1]->Value(), QStringLiteral("D_RQ"));
    QCOMPARE(form.tj[1]->Value(), QStringLiteral("7"));
    QVERIFY(!form.dEdit[1]->isHidden());
    QCOMPARE(form.dEdit[1]->DateTime(), EncodeDate(2024, 2, 29));
    // A remembered number that is none gives 0; an unreadable date keeps the account date.
    QCOMPARE(form.zd[2]->Value(), QStringLiteral("EN_JE"));
    // The file has no FieldTJ3, so this row keeps the preset comparison "0".
    QCOMPARE(form.tj[2]->Value(), QStringLiteral("0"));
    QCOMPARE(form.cEdit[2]->Value(), 0.0);
    QCOMPARE(form.dEdit[3]->DateTime(), GetAccountDate());
    QVERIFY(form.zd[4]->isHidden());
    QCOMPARE(form.Height(), 150 + 3 * 30);
    QVERIFY(form.ToolButton1->isEnabled());
    form.hide();
}

void TestSelectForm::atMostTenRowsComeBack()
{
    QByteArray text = "[LastSelect]\niCount=12\n";
    for (int q = 1; q <= 12; ++q)
        text += "FieldName" + QByteArray::number(q) + "=VC_MC\nFieldValue" + QByteArray::number(q) + "=v" +
                QByteArray::number(q) + "\n";
    CreateSettingsFile(text);
    TSelectForm form;
    Fill(form);
    form.show();
    QCOMPARE(form.ConditionCount, 10);
    // Rows 1 to 10 of the file are the ones kept and 11 and 12 are dropped, hence v10 here and not
    // v12.
    QCOMPARE(form.Edit[10]->text(), QStringLiteral("v10"));
    QVERIFY(!form.ToolButton1->isEnabled());
    QCOMPARE(form.Height(), 150 + 300);
    form.hide();
}

void TestSelectForm::damagedCountReadsOnlyTheRowsThere()
{
    // A count far beyond the rows the file holds: the rows there come back, and showing the
    // dialog does not go on reading keys that are not there.
    CreateSettingsFile("[LastSelect]\niCount=2147483647\nFieldName1=VC_MC\nFieldValue1=v1\n"
                       "fieldname3=EN_JE\nFieldValue3=12.5\n");
    TSelectForm form;
    Fill(form);
    form.show();
    // The file holds rows 1 and 3. The gap at 2 closes, so 12.5 turns up in row 2, and the
    // lower-case "fieldname3" is found because key names are matched without regard to case.
    QCOMPARE(form.ConditionCount, 2);
    QCOMPARE(form.Edit[1]->text(), QStringLiteral("v1"));
    QCOMPARE(form.cEdit[2]->Value(), 12.5);
    form.hide();
}

void TestSelectForm::settingsFileIsNeverCreatedAndCancelWritesNothing()
{
    {
        // init() made no settings file, and even an accepted dialog must leave it that way:
        // conditions are remembered only where the file already exists.
        TSelectForm form;
        Fill(form);
        ModalDriver driver([&](QWidget*) { form.BBtnOK->click(); });
        QCOMPARE(form.ShowModal(), int(mrOk));
        QVERIFY(!QFile::exists(m_ini));
    }
    CreateSettingsFile("[LastSelect]\niCount=1\nFieldName1=VC_MC\n");
    // The whole text is compared, so an added key or a rewritten value would show as well as a
    // lost one.
    const QString before = TkvIniFile(m_ini).Text();
    TSelectForm form;
    Fill(form);
    ModalDriver driver([&](QWidget* dlg) {
        // The extra row makes the dialog differ from the file, which says iCount=1; if cancelling
        // saved anything, the count would become 2.
        form.ToolButton1->click();
        QTest::keyClick(dlg, Qt::Key_Escape);
    });
    QCOMPARE(form.ShowModal(), int(mrCancel));
    QVERIFY(driver.Closed());
    QCOMPARE(TkvIniFile(m_ini).Text(), before);
}

KV_TEST_MAIN(TestSelectForm)
#include "tst_select_form.moc"
