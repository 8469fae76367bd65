// The base dialog: its frame, reading-order tab stops and the services derived dialogs use on
// their fields (required check, loading from a record, marking changes, read-only display).

#include <QCheckBox>
#include <QDir>
#include <QStandardPaths>
#include <QTest>

#include "Base_DlgForm.h"
#include "ControlKinds.h"
#include "DateTimePicker.h"
#include "DateUtils.h"
#include "Keys.h"
#include "ModalDriver.h"
#include "MsgBoxResponder.h"
#include "Recordset.h"
#include "RowsetBuilder.h"
#include "kvCalendar.h"
#include "kvComboBox.h"
#include "TestMain.h"

namespace {

// A derived dialog in the shape of the edit dialog: captions at the left of their fields,
// two columns, and a field named only by its hint.
class TTestDialog : public TBaseDialogForm {
public:
    // DeferCreate leaves the creation step to this constructor, which calls FormCreate itself at
    // the end, when the fields exist.
    TTestDialog() : TBaseDialogForm(nullptr, DeferCreate{})
    {
        resize(649, 315);
        lblZt = Caption("＊账    套", 20, 52);
        cbZt = Place(new TkvComboBoxValue(this), 96, 48);
        cbZt->AddItemValue("5_基金五号", "5");
        cbZt->AddItemValue("6_基金六号", "6");
        // Leaves nothing chosen, so the combo starts out as an empty field for the required check.
        cbZt->SetItemIndex(-1);
        lblName = Caption("＊名    称", 340, 52);
        edtName = Place(new TEdit(this), 416, 48);
        lblBegin = Caption("＊开始日期", 20, 84);
        dtpBegin = Place(new TkvfDateTimePicker(this), 96, 80);
        edtMemo = Place(new TEdit(this), 96, 224);
        // This field has no caption on its row. The blanks and the star around the hint must not
        // show up in the message, which reads just 备注.
        edtMemo->setToolTip("  备注＊ ");
        lblRate = Caption("＊年利率(%)", 20, 116);
        edtLl = Place(new TCurrencyEdit(this), 96, 112);
        edtBare = Place(new TEdit(this), 416, 224);
        // Two captions on one row: the nearer one names the field.
        Caption("远标签", 10, 164);
        // Both captions lie left of the field at x = 160. This one starts at 60 and the other at
        // 10, so this one is nearer.
        lblNear = Caption("＊近标签", 60, 164);
        edtTwo = Place(new TEdit(this), 160, 160);
        lblEnd = Caption("结束日期", 340, 164);
        dtpEnd = Place(new TDateTimePicker(this), 416, 160);
        // The check box gives this picker an empty state: unchecked means no date.
        dtpEnd->SetShowCheckbox(true);
        // The names let the data rows find a field through findChild, and they identify the
        // focused field in the tab walks and the failing one in messages.
        const std::pair<QWidget*, const char*> names[] = {
            {lblZt, "lblZt"}, {cbZt, "cbZt"}, {lblName, "lblName"}, {edtName, "edtName"}, {lblBegin, "lblBegin"},
            {dtpBegin, "dtpBegin"}, {edtMemo, "edtMemo"}, {lblRate, "lblRate"}, {edtLl, "edtLl"}, {edtBare, "edtBare"},
            {lblNear, "lblNear"}, {edtTwo, "edtTwo"}, {lblEnd, "lblEnd"}, {dtpEnd, "dtpEnd"}};
        for (const auto& [w, name] : names)
            w->setObjectName(QString::fromLatin1(name));
        // Has to follow the building of the fields: the tab order test expects every field placed
        // above to have its number.
        FormCreate(this);
    }

    // Callers put a caption 4 pixels lower than its field, 52 against 48 for example, so matching
    // a caption to a field cannot rely on equal tops.
    TLabel* Caption(const QString& text, int x, int y)
    {
        auto* l = new TLabel(this);
        l->setCaption(text);
        l->move(x, y);
        return l;
    }
    // Returns the pointer in its own type, so a field can be created, placed and stored in one
    // statement. Fields are all 200 by 20.
    template <class T> T* Place(T* w, int x, int y)
    {
        w->setGeometry(x, y, 200, 20);
        return w;
    }

    // The pointers do not own anything: labels and fields are created with the dialog as parent,
    // and Qt deletes them along with it.
    TLabel *lblZt, *lblName, *lblBegin, *lblRate, *lblNear, *lblEnd;
    TkvComboBoxValue* cbZt;
    TEdit *edtName, *edtMemo, *edtBare, *edtTwo;
    TkvfDateTimePicker* dtpBegin;
    TCurrencyEdit* edtLl;
    TDateTimePicker* dtpEnd;
};

// Turns pointers of different widget classes into one list type. The round brackets also keep the
// commas of a braced list from splitting the arguments of the test macros.
QList<QWidget*> Widgets(std::initializer_list<QWidget*> list) { return QList<QWidget*>(list); }

} // namespace

class TestBaseDlgForm : public QObject {
    Q_OBJECT
private slots:
    // Keeps settings and data paths apart from the user's own while the tests run.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Runs after each test function and each data row, so a window or message box left on screen
    // is blamed on the test that left it.
    void cleanup() { QVERIFY2(NoTopLevelLeft(), qPrintable(VisibleTopLevels().join(", "))); }

    void frameAndCreation();
    void tabStopsInReadingOrder();
    void showHidesTheHiddenParts();
    void requiredCheckNamesTheField_data();
    void requiredCheckNamesTheField();
    void requiredCheckSkipsClosedAndPassesFilled();
    void numericZeroIsEmpty_data();
    void numericZeroIsEmpty();
    void loadFromRecord();
    void pickerLoadedFromNullShowsBlank();
    void markChangedPaintsFieldAndCaption();
    void readOnlyWalkSparesTheFoot();
    void keyPressMovesOnAndKeepsMarkupOut();
    void okWithoutHandlerStaysOpenCancelCloses();
};

void TestBaseDlgForm::frameAndCreation()
{
    TBaseDialogForm form;
    QCOMPARE(form.size(), QSize(429, 322));
    QCOMPARE(form.font().family(), QStringLiteral("宋体"));
    QCOMPARE(form.font().pixelSize(), 12);
    QCOMPARE(form.BorderStyle(), bsDialog);
    QCOMPARE(form.Position(), poMainFormCenter);
    QCOMPARE(form.PanelHead->geometry(), QRect(0, 0, 429, 25));
    // The foot fills the bottom of the form: 281 + 41 = 322, the form's height. The head's rule
    // takes row 24, the last of the head's 25.
    QCOMPARE(form.PanelFoot->geometry(), QRect(0, 281, 429, 41));
    QCOMPARE(form.lblSubTitleBottomLine->geometry(), QRect(0, 24, 429, 1));
    QCOMPARE(form.lblSubTitleBottomLine->Color(), clGray);
    // On screen: a one-pixel grey rule under the head, across the whole width, with the head's
    // face above it and the body's below.
    const QImage shot = form.grab().toImage();
    // Samples the first column, one inside and the last, 428 of a width of 429, to catch a rule
    // that stops short of either edge.
    for (int x : {0, 100, 428}) {
        QCOMPARE(shot.pixelColor(x, 24), ColorToQColor(clGray));
        QVERIFY2(shot.pixelColor(x, 23) != ColorToQColor(clGray), qPrintable(shot.pixelColor(x, 23).name()));
        QVERIFY2(shot.pixelColor(x, 25) != ColorToQColor(clGray), qPrintable(shot.pixelColor(x, 25).name()));
    }
    QCOMPARE(form.BBtnOK->geometry(), QRect(222, 8, 85, 25));
    // With mrNone a click on OK does not close the dialog by itself; a handler must set the
    // result. Cancel carries mrCancel and also answers Escape.
    QCOMPARE(form.BBtnOK->ModalResult(), int(mrNone));
    QCOMPARE(form.BBtnCancel->geometry(), QRect(326, 8, 85, 25));
    QCOMPARE(form.BBtnCancel->ModalResult(), int(mrCancel));
    QVERIFY(form.BBtnCancel->Cancel());
    QVERIFY(!form.BBtnOK->icon().isNull() && !form.BBtnCancel->icon().isNull());
    // The tools bitmap is loaded into the hidden image at creation.
    QVERIFY(form.ImageTool->HasPicture());
    QCOMPARE(form.ImageTool->geometry(), QRect(10, 3, 32, 40));
    QVERIFY(form.ImageTool->Stretch());
    QVERIFY(!form.imgbg->HasPicture());
}

void TestBaseDlgForm::tabStopsInReadingOrder()
{
    // The dialog creates its fields in another order than the expected one: edtMemo, at y = 224,
    // is made before edtLl, at y = 112. Positions must therefore decide the stops, not creation.
    TTestDialog dlg;
    // Top to bottom, then left to right; the head strip first, the foot last.
    const QList<QWidget*> expected = Widgets({dlg.PanelHead, dlg.cbZt, dlg.edtName, dlg.dtpBegin, dlg.edtLl,
                                              dlg.edtTwo, dlg.dtpEnd, dlg.edtMemo, dlg.edtBare, dlg.PanelFoot});
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(TabOrder(expected[i]), i);

    // As the operator meets them: the dialog opens on the first field (typing goes there,
    // not to 确定), and each Tab press moves one field on in reading order, a date picker
    // being one stop, the foot's buttons last, then round again.
    const QList<QWidget*> stops = Widgets({dlg.cbZt, dlg.edtName, dlg.dtpBegin, dlg.edtLl, dlg.edtTwo, dlg.dtpEnd,
                                           dlg.edtMemo, dlg.edtBare, dlg.BBtnOK, dlg.BBtnCancel});
    // Filled in while the dialog is open and compared after it has closed, so a mismatch cannot
    // leave the modal loop running.
    QString first;
    QStringList forward, backward;
    // ShowModal blocks, so the steps are handed over beforehand and run while the dialog is open.
    ModalDriver driver([&](QWidget*) {
        QTRY_VERIFY(FocusedAmong(stops));
        first = FocusedAmong(stops)->objectName();
        // There are ten stops, so ten presses go all the way round and end on the first field
        // again.
        forward = TabWalk(10, stops);
        // Starts from cbZt, where the forward walk ended, so going back first meets Cancel, then
        // OK, then the last field.
        backward = TabWalk(3, stops, true);
        // Ends the modal loop; without it ShowModal would not return mrCancel.
        PressKey(Qt::Key_Escape);
    });
    QCOMPARE(dlg.ShowModal(), int(mrCancel));
    QCOMPARE(first, QString("cbZt"));
    QCOMPARE(forward, (QStringList{"edtName", "dtpBegin", "edtLl", "edtTwo", "dtpEnd", "edtMemo", "edtBare",
                                   "BBtnOK", "BBtnCancel", "cbZt"}));
    QCOMPARE(backward, (QStringList{"BBtnCancel", "BBtnOK", "edtBare"}));
}

void TestBaseDlgForm::showHidesTheHiddenParts()
{
    TBaseDialogForm form;
    // Shown on purpose first, so that finding them hidden afterwards is the work of showing the
    // form and not just their initial state.
    form.LabelTitle->show();
    form.ImageTool->show();
    form.show();
    // isHidden tells whether a widget itself was hidden, whatever its parent's state, which is
    // what is meant here.
    QVERIFY(form.LabelTitle->isHidden() && form.ImageTool->isHidden());
    QVERIFY(form.Bevel1->isHidden() && form.Bevel2->isHidden());
    QVERIFY(!form.LabelDesc->isHidden());
    // A dialog border keeps its size.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    form.hide();
}

void TestBaseDlgForm::requiredCheckNamesTheField_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("message");
    // The captions are built with a leading star; the message drops it but keeps the blanks
    // between the characters.
    QTest::newRow("caption keeps inner blanks") << "cbZt" << "请输入『账    套』";
    QTest::newRow("hint trimmed, star removed") << "edtMemo" << "请输入『备注』";
    // A field without any name is still refused, with nothing between the brackets.
    QTest::newRow("no caption, no hint") << "edtBare" << "请输入『』";
    QTest::newRow("nearer of two captions") << "edtTwo" << "请输入『近标签』";
    QTest::newRow("host date picker") << "dtpBegin" << "请输入『开始日期』";
    QTest::newRow("unchecked platform picker") << "dtpEnd" << "请输入『结束日期』";
}

// Each row checks a single empty field, so the message must name that field and the focus must go
// to it.
void TestBaseDlgForm::requiredCheckNamesTheField()
{
    QFETCH(QString, field);
    QFETCH(QString, message);
    TTestDialog dlg;
    // Puts both pickers into their empty state, each in its own way: Null for the host's picker,
    // unchecked for the platform's. The other fields in the rows are empty from the start.
    dlg.dtpBegin->SetValue(Variant::Null());
    dlg.dtpEnd->SetChecked(false);
    QWidget* control = dlg.findChild<QWidget*>(field);
    QVERIFY(control);
    MsgBoxResponder boxes;
    // The answer has to be queued before the check, which does not return until its message box is
    // closed.
    boxes.Answer(IDOK);
    QVERIFY(!dlg.CheckRequiredControls({control}));
    QCOMPARE(boxes.Count(), 1);
    QCOMPARE(boxes.Last().text, message);
    QCOMPARE(boxes.Last().caption, QStringLiteral("提示"));
    QCOMPARE(boxes.Last().flags, 48);
    // A composite control hands the focus to an inner widget, its focus proxy, so that widget is
    // the one expected when there is one.
    QCOMPARE(dlg.focusWidget(), control->focusProxy() ? control->focusProxy() : control);
}

void TestBaseDlgForm::requiredCheckSkipsClosedAndPassesFilled()
{
    TTestDialog dlg;
    MsgBoxResponder boxes;
    // With nothing to check, the check succeeds.
    QVERIFY(dlg.CheckRequiredControls({}));
    // Empty but closed to input: read-only, disabled, hidden.
    dlg.edtName->setReadOnly(true);
    dlg.cbZt->setEnabled(false);
    dlg.edtBare->hide();
    // The null entry and the label are in the list on purpose: both must be passed over without a
    // message.
    QVERIFY(dlg.CheckRequiredControls(Widgets({dlg.edtName, dlg.cbZt, dlg.edtBare, nullptr, dlg.lblZt})));
    QCOMPARE(boxes.Count(), 0);
    // Filled fields pass; of two empty ones only the first in list order is reported.
    dlg.edtName->setReadOnly(false);
    dlg.cbZt->setEnabled(true);
    dlg.cbZt->SetValue("6");
    dlg.edtMemo->setText("x");
    dlg.dtpBegin->SetValue(Variant::FromDate(EncodeDate(2024, 1, 5)));
    // Nothing in this test unchecks dtpEnd, so it counts as filled without being given a date.
    QVERIFY(dlg.CheckRequiredControls(Widgets({dlg.cbZt, dlg.edtMemo, dlg.dtpBegin, dlg.dtpEnd})));
    boxes.Answer(IDOK);
    // The list order differs from the screen order: edtTwo comes before edtName here although it
    // sits lower on the dialog, and it is the one reported.
    QVERIFY(!dlg.CheckRequiredControls(Widgets({dlg.cbZt, dlg.edtTwo, dlg.edtName})));
    QCOMPARE(boxes.Count(), 1);
    QCOMPARE(boxes.Last().text, QStringLiteral("请输入『近标签』"));
}

void TestBaseDlgForm::numericZeroIsEmpty_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("passes");
    QTest::newRow("exactly 0") << 0.0 << false;
    QTest::newRow("0.01") << 0.01 << true;
    QTest::newRow("negative") << -0.01 << true;
}

void TestBaseDlgForm::numericZeroIsEmpty()
{
    QFETCH(double, value);
    QFETCH(bool, passes);
    TTestDialog dlg;
    dlg.edtLl->setValue(value);
    MsgBoxResponder boxes;
    // Queues an answer only for the row that expects a message.
    if (!passes)
        boxes.Answer(IDOK);
    QCOMPARE(dlg.CheckRequiredControls({dlg.edtLl}), passes);
    QCOMPARE(boxes.Count(), passes ? 0 : 1);
    if (!passes)
        QCOMPARE(boxes.Last().text, QStringLiteral("请输入『年利率(%)』"));
}

void TestBaseDlgForm::loadFromRecord()
{
    TTestDialog dlg;
    // Each column is given as name and type, and the inner list is the single row, in the same
    // order.
    RecordsetPtr rs = MakeRecordset({"L_ZTBH:int", "VC_NAME:string", "EN_NLL:decimal", "D_KSRQ:date", "D_JSRQ:date"},
                                    {{6, "现金", 1.35, "2024-01-05", "2024-12-31"}});
    dlg.edtBare->setText("untouched");
    MsgBoxResponder boxes;
    boxes.Answer(IDOK);
    // Field names ignore case; a missing field is reported, its control loaded with Null, and
    // the other pairs go on; the extra control at the end has no field and is left alone.
    dlg.edtMemo->setText("old");
    // Controls and names pair up by position: seven controls against six names leave edtBare over.
    // VC_NONE falls to edtMemo, whose "old" must be wiped.
    dlg.LoadControlsFromRecord(rs, Widgets({dlg.cbZt, dlg.edtMemo, dlg.edtName, dlg.edtLl, dlg.dtpBegin, dlg.dtpEnd, dlg.edtBare}),
                               {"l_ztbh", "VC_NONE", "vc_name", "EN_NLL", "D_KSRQ", "D_JSRQ"});
    QCOMPARE(boxes.Count(), 1);
    QCOMPARE(boxes.Last().text, QStringLiteral("未找到字段『VC_NONE』"));
    QCOMPARE(boxes.Last().caption, QStringLiteral("错误"));
    QCOMPARE(boxes.Last().flags, 16);
    // The integer 6 from the record has to match the item whose value is the text "6".
    QCOMPARE(dlg.cbZt->Value(), QStringLiteral("6"));
    QCOMPARE(dlg.edtMemo->text(), QString());
    QCOMPARE(dlg.edtName->text(), QStringLiteral("现金"));
    QCOMPARE(dlg.edtLl->Value(), 1.35);
    QCOMPARE(dlg.dtpBegin->Value().ToDateTime(), EncodeDate(2024, 1, 5));
    QVERIFY(dlg.dtpEnd->Checked());
    QCOMPARE(dlg.dtpEnd->DateTime(), EncodeDate(2024, 12, 31));
    // An empty format means that the picker shows its date normally; a blanked one holds a single
    // quote instead.
    QCOMPARE(dlg.dtpEnd->Format(), QString());
    QCOMPARE(dlg.edtBare->text(), QStringLiteral("untouched"));
    // Text in a numeric field counts as no number.
    QCOMPARE(TBaseDialogForm::VariantToNumber(Variant("12")), 0.0);
    // Null counts as zero as well, so for VariantToNumber an empty field and a real zero give the
    // same result.
    QCOMPARE(TBaseDialogForm::VariantToNumber(Variant::Null()), 0.0);
    QCOMPARE(TBaseDialogForm::VariantToNumber(Variant::FromDecimal(2.5)), 2.5);
}

void TestBaseDlgForm::pickerLoadedFromNullShowsBlank()
{
    TTestDialog dlg;
    // A date set before loading Null lets the test show that blanking hides the date without
    // losing it: it is back once the box is checked.
    dlg.dtpEnd->SetDateTime(EncodeDate(2024, 3, 1));
    RecordsetPtr rs = MakeRecordset({"D_JSRQ:date"}, {{Variant::Null()}});
    dlg.LoadControlsFromRecord(rs, {dlg.dtpEnd}, {"D_JSRQ"});
    QVERIFY(!dlg.dtpEnd->Checked());
    QCOMPARE(dlg.dtpEnd->Format(), QStringLiteral("'"));
    QVERIFY(dlg.dtpEnd->IsBlank());
    // The picker had no handler, so loading must have installed one; the clicks below depend on it
    // to show and blank the date.
    QVERIFY(dlg.dtpEnd->OnChange);
    // The operator checks the box: the date shows again; unchecking blanks it again.
    dlg.dtpEnd->CheckBox()->click();
    QVERIFY(dlg.dtpEnd->Checked());
    QVERIFY(!dlg.dtpEnd->IsBlank());
    QCOMPARE(dlg.dtpEnd->DateTime(), EncodeDate(2024, 3, 1));
    dlg.dtpEnd->CheckBox()->click();
    QVERIFY(dlg.dtpEnd->IsBlank());
    // A picker with a change handler of its own keeps it.
    int own = 0;
    dlg.dtpEnd->OnChange = [&](QObject*) { ++own; };
    // Loads again with a handler already in place. Had loading replaced it, the click below would
    // leave the count at 0.
    dlg.LoadControlsFromRecord(rs, {dlg.dtpEnd}, {"D_JSRQ"});
    dlg.dtpEnd->CheckBox()->click();
    QCOMPARE(own, 1);
}

void TestBaseDlgForm::markChangedPaintsFieldAndCaption()
{
    TTestDialog dlg;
    // Read before anything is marked, as the colour that unchanged fields and captions must still
    // have.
    const TColor normal = FontColor(dlg.edtName);
    // The row before the change; the controls show the changed values.
    RecordsetPtr before = MakeRecordset(
        {"L_ZTBH:int", "VC_NAME:string", "VC_MEMO:string", "EN_NLL:double", "D_KSRQ:date", "D_JSRQ:date"},
        {{5, "现金", "same", 0.3, "2024-01-05", Variant::Null()}});
    // The record holds 5, so this field and its caption must turn red.
    dlg.cbZt->SetValue("6");
    dlg.edtName->setText("银行存款");
    dlg.edtMemo->setText("same");
    dlg.edtLl->setValue(0.1 + 0.2);      // equal to 0.3 within the tolerance
    dlg.dtpBegin->SetValue(Variant::FromDate(EncodeDate(2024, 1, 5)));
    dlg.dtpEnd->SetChecked(true);         // a date where there was none
    // No answer is queued because no message is expected; a field name not found would show up in
    // the count.
    MsgBoxResponder boxes;
    dlg.MarkChangedControls(before, Widgets({dlg.cbZt, dlg.edtName, dlg.edtMemo, dlg.edtLl, dlg.dtpBegin, dlg.dtpEnd}),
                            {"L_ZTBH", "VC_NAME", "VC_MEMO", "EN_NLL", "D_KSRQ", "D_JSRQ"});
    QCOMPARE(boxes.Count(), 0);
    for (QWidget* changed : Widgets({dlg.cbZt, dlg.edtName, dlg.dtpEnd}))
        QVERIFY2(FontColor(changed) == clRed, qPrintable(changed->objectName()));
    // A caption is painted along with its field, found the same way as for the required check.
    for (QWidget* label : Widgets({dlg.lblZt, dlg.lblName, dlg.lblEnd}))
        QCOMPARE(FontColor(label), clRed);
    for (QWidget* same : Widgets({dlg.edtMemo, dlg.edtLl, dlg.dtpBegin, dlg.lblRate, dlg.lblBegin}))
        QVERIFY2(FontColor(same) == normal, qPrintable(same->objectName()));
    // A later reload leaves the marks.
    dlg.LoadControlsFromRecord(before, {dlg.edtName}, {"VC_NAME"});
    QCOMPARE(FontColor(dlg.edtName), clRed);

    // Host pickers: another day is a change; for the month calendar an empty field never is.
    dlg.dtpBegin->SetValue(Variant::FromDate(EncodeDate(2024, 1, 6)));
    // The calendars have no captions on their rows and get positions away from the other fields.
    auto* calendar = new TkvfMonthCalendar(&dlg);
    calendar->setGeometry(416, 260, 200, 20);
    calendar->SetValue(Variant::FromDate(EncodeDate(2024, 3, 1)));
    auto* other = new TkvfMonthCalendar(&dlg);
    other->setGeometry(416, 290, 200, 20);
    other->SetValue(Variant::FromDate(EncodeDate(2024, 3, 1)));
    // Taken from the calendar itself, since its ordinary text colour need not be the edit's.
    const TColor calendarColour = FontColor(calendar);
    // The first calendar meets the Null in D_JSRQ and stays as it is, though it shows a date. The
    // second compares 2024-03-01 with 2024-01-05 and is marked.
    dlg.MarkChangedControls(before, Widgets({dlg.dtpBegin, calendar, other}), {"D_KSRQ", "D_JSRQ", "D_KSRQ"});
    QCOMPARE(FontColor(dlg.dtpBegin), clRed);
    QCOMPARE(FontColor(dlg.lblBegin), clRed);
    QCOMPARE(FontColor(calendar), calendarColour);
    QCOMPARE(FontColor(other), clRed);
}

void TestBaseDlgForm::readOnlyWalkSparesTheFoot()
{
    TTestDialog dlg;
    // Fields inside a panel and a group box show that the walk goes down into containers instead
    // of stopping at the dialog's direct children.
    auto* panel = new TPanel(&dlg);
    panel->setGeometry(10, 200, 300, 60);
    auto* nested = new TEdit(panel);
    auto* box = new TGroupBox(&dlg);
    box->setGeometry(320, 200, 300, 60);
    auto* inBox = new TCurrencyEdit(box);
    auto* bodyButton = new TButton(&dlg);
    auto* speed = new TSpeedButton(&dlg);
    // An edit in the foot shows that the whole strip is left out, not just its two buttons.
    auto* footExtra = new TEdit(dlg.PanelFoot);
    const TColor boxColor = box->Color();
    const TColor labelColor = dlg.lblZt->palette().color(QPalette::Window).rgb();
    dlg.SetAllControlsReadOnly();
    for (QWidget* w : Widgets({dlg.edtName, dlg.cbZt, dlg.dtpBegin, dlg.edtLl, nested, inBox})) {
        // Read by property name, so one loop serves controls of different classes.
        QVERIFY2(PublishedProperty(w, "ReadOnly").toBool(), qPrintable(w->objectName()));
        QVERIFY(!TabStop(w));
        QCOMPARE(PublishedProperty(w, "Color").value<TColor>(), RGB(240, 240, 240));
    }
    // Containers and labels keep their colours; the grey is for the fields.
    QCOMPARE(box->Color(), boxColor);
    // A plain button in the body is disabled, while the speed button beside it stays usable.
    QVERIFY(!bodyButton->isEnabled());
    QVERIFY(speed->isEnabled());
    QCOMPARE(dlg.lblZt->palette().color(QPalette::Window).rgb(), labelColor);
    QVERIFY(dlg.BBtnOK->isEnabled() && dlg.BBtnCancel->isEnabled());
    QVERIFY(!footExtra->isReadOnly());
    // And back for a single field.
    dlg.SetControlReadOnly(nested, false);
    // Undoing must restore all three things the walk changed: typing, the tab stop and the window
    // colour.
    QVERIFY(!nested->isReadOnly() && TabStop(nested));
    QCOMPARE(nested->Color(), clWindow);
}

void TestBaseDlgForm::keyPressMovesOnAndKeepsMarkupOut()
{
    TTestDialog dlg;
    auto* memo = new TMemo(&dlg);
    memo->setGeometry(96, 250, 200, 40);
    // Key preview lets the form see a character before the focused control does. The handler gets
    // it by reference and so can alter or drop it.
    dlg.setKeyPreview(true);
    dlg.OnKeyPress = [&](QObject* sender, QChar& key) { dlg.FormKeyPress(sender, key); };
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // A widget has the keyboard focus only in the active window, so without this the waits for
    // hasFocus could time out.
    dlg.activateWindow();
    dlg.edtName->setFocus();
    QTRY_VERIFY(dlg.edtName->hasFocus());
    // Of the eight characters typed, the five markup ones are dropped and "abc" is left.
    QTest::keyClicks(dlg.edtName, "a<b>\"c&'");
    QCOMPARE(dlg.edtName->text(), QStringLiteral("abc"));
    // Return acts like Tab here: from edtName it goes to dtpBegin, where an inner widget of the
    // picker takes the focus.
    QTest::keyClick(dlg.edtName, Qt::Key_Return);
    QVERIFY(!dlg.edtName->hasFocus());
    QVERIFY(dlg.dtpBegin->isAncestorOf(dlg.focusWidget()));
    // A memo is exempt from both rules: it keeps "<", and Return starts a new line instead of
    // moving on.
    memo->setFocus();
    QTRY_VERIFY(memo->hasFocus());
    QTest::keyClicks(memo, "x<");
    QTest::keyClick(memo, Qt::Key_Return);
    QVERIFY(memo->hasFocus());
    QCOMPARE(memo->toPlainText(), QStringLiteral("x<\n"));
    dlg.hide();
}

void TestBaseDlgForm::okWithoutHandlerStaysOpenCancelCloses()
{
    TTestDialog dlg;
    bool openAfterOk = false;
    ModalDriver driver([&](QWidget*) {
        dlg.BBtnOK->click();
        // Gives a close set off by the click time to happen before the dialog's visibility is
        // read.
        QTest::qWait(30);
        openAfterOk = dlg.isVisible();
        // Closes the dialog through the Cancel button's key, so the result is mrCancel even though
        // OK was clicked first.
        QTest::keyClick(&dlg, Qt::Key_Escape);
    });
    QCOMPARE(dlg.ShowModal(), int(mrCancel));
    QVERIFY(openAfterOk);
    QVERIFY(driver.Closed() && !driver.TimedOut());

    // A derived OK handler that saves successfully closes with OK.
    dlg.BBtnOK->OnClick = [&](QObject*) { dlg.setModalResult(mrOk); };
    // The same dialog is run a second time, so the mrCancel of the first run must not carry over
    // into this result.
    ModalDriver ok([&](QWidget*) { dlg.BBtnOK->click(); });
    QCOMPARE(dlg.ShowModal(), int(mrOk));
    QVERIFY(ok.Closed());
}

// The moc file has to be included after this, because the Q_OBJECT class is declared in this
// source file and not in a header.
KV_TEST_MAIN(TestBaseDlgForm)
#include "tst_base_dlgform.moc"
