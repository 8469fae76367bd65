// The host's business service against a temporary database: the maker-checker workflow in both
// modes, every refusal, the answer fields the plug-in reads, verbatim texts, whole-message
// transactions and the append-only history.
#include <QDialog>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTest>

#include "BusinessError.h"
#include "DemoSeed.h"
#include "HostFixture.h"
#include "InterestSettings.h"
#include "OperatorDirectory.h"
#include "PasswordHash.h"
#include "ReferenceData.h"
#include <QTimeZone>
#include "TestMain.h"

namespace {

// Other tests write these numbers out: refusal texts name "1 制单员" and "3 主管", the log-in tests use
// 1, 2 and 3 directly, and the random test draws users from 1 to 4. Renumbering an operator means
// changing those places too.
const int kMaker = 1, kChecker = 2, kSupervisor = 3, kViewer = 4;

// Everything a message could change, as one text.
QString snapshot(HostFixture& f)
{
    // The text is compared before and after a message, so it must come out the same for the same
    // data: both setting tables are read in id order, and history, which can only grow, is
    // represented by its row count. Take it after the set-up of a test, since building the
    // settings changes all three parts.
    QString s;
    for (const char* sql : {"SELECT * FROM subintr ORDER BY l_id", "SELECT * FROM subintr_pending ORDER BY l_id",
                            "SELECT COUNT(*) FROM history"}) {
        QSqlQuery q = f.Service().Database().Run(QString::fromLatin1(sql));
        // Each value is closed with a bar, so neighbouring columns cannot run together: 1 and 23
        // read differently from 12 and 3. NULL and an empty text both become an empty piece.
        while (q.next())
            for (int i = 0; i < q.record().count(); ++i)
                s += q.value(i).toString() + '|';
        // The line break keeps the result sets apart, so a row that moves from the setting table
        // to the pending table changes the text.
        s += '\n';
    }
    return s;
}

double inForceRate(HostFixture& f, int id)
{
    return f.Service().Database().Scalar("SELECT en_nll FROM subintr WHERE l_id = ?", {id}).toDouble();
}

double pendingRate(HostFixture& f, int id)
{
    // Comes out as 0 when the setting has no pending row. The workflow table relies on that,
    // because it writes 0 for "no pending version"; its real pending versions carry 1.5, 2.5 or
    // 3.5.
    return f.Service().Database().Scalar("SELECT en_nll FROM subintr_pending WHERE l_id = ?", {id}).toDouble();
}

QString lastHistoryMethod(HostFixture& f)
{
    // The highest l_seq is the newest entry, so this must be called before another message is
    // sent.
    return f.Service().Database().Scalar("SELECT vc_method FROM history ORDER BY l_seq DESC LIMIT 1").toString();
}

// A setting of book 5 at 1.5 % in the given workflow state, made by the maker (verification on).
int settingInState(HostFixture& f, int state, QMap<QString, QString> fields = {})
{
    // Builds the state with the messages an operator would send, each step resting on the one
    // before: add, then verify, then edit or delete. The fixture must run with verification on,
    // otherwise an addition is in force at once and the later steps have nothing to verify. A
    // fresh addition is already the wanted state and returns at once.
    const int id = f.AddSetting(kMaker, fields);
    if (state == StateAdded)
        return id;
    if (state == StateUnverified || state == StateVoid) {
        // No row of the workflow table reaches state 5 by a message, and state 0 is left only as
        // it was found, so these two are written straight into the added row. No verify step
        // follows for them, which keeps the state just written.
        f.Service().Database().Run("UPDATE subintr SET l_state = ? WHERE l_id = ?", {state, id});
        if (state == StateUnverified)
            return id;
    }
    // Verified, modified and deleted all start from a verified setting. The checker sends this
    // because the maker has no right to verify. A refused step gives -1, which callers catch by
    // testing for an id above 0; QVERIFY cannot be used here, since on failure it returns without
    // a value.
    if (state != StateVoid && !f.Call(kChecker, "Verify_SUBINTR_Item", HostFixture::Key("Params", id, 5)).ok())
        return -1;
    // The comma expression first puts rate 2.5 into the map and then passes the map on, so a
    // caller's other fields, such as an end date or a distributor, are sent again with the edit.
    // Leaving them out would change them back to the message's defaults. The map is a copy, so the
    // caller's own stays as it was. Afterwards 1.5 is in force and 2.5 pending.
    if (state == StateModified &&
        !f.Call(kMaker, "Edit_SUBINTR_Item", HostFixture::SaveMessage(id, true, (fields.insert("nll", "2.5"), fields))).ok())
        return -1;
    // The last argument is the verify flag of the message and has to agree with the mode of the
    // service, which is why the helper needs verification on.
    if (state == StateDeleted && !f.Call(kMaker, "Del_SUBINTR_Item", HostFixture::Key("Params", id, 5, 1)).ok())
        return -1;
    return id;
}

Variant field(const RecordsetPtr& rs, const char* name) { return rs->Value(QString::fromLatin1(name)); }

// The version a message has to name now: the pending version's while there is one.
int currentVersion(HostFixture& f, int id)
{
    // The left join keeps the setting when it has no pending row, and COALESCE then falls back to
    // the version of the setting itself. For a setting that was added (1), verified (2) and edited
    // (3) this gives 3, although the row in force still carries 2.
    return f.Service().Database().Scalar("SELECT COALESCE(p.l_version, s.l_version) FROM subintr s "
                                         "LEFT JOIN subintr_pending p ON p.l_id = s.l_id WHERE s.l_id = ?", {id}).toInt();
}

// A key message with a version attribute.
QString versioned(const QString& key, int version)
{
    // Works on a copy, because replace changes the text it is called on. The blank before version
    // is needed to separate it from the last attribute: a key ending in ztbh="5"/> ends in
    // ztbh="5" version="4"/> afterwards.
    QString text = key;
    return text.replace("/>", QString(" version=\"%1\"/>").arg(version));
}

} // namespace

// Qt Test runs the private slots as tests, in the order declared. The tests that use a database
// create their own fixture, so none depends on what an earlier one left behind and each can be run
// alone by name.
class tst_HostService : public QObject {
    Q_OBJECT
private slots:
    // Runs before the first test and points QStandardPaths at test locations, so code that asks
    // for a standard folder does not end up in the data of the user who runs the tests.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // A slot ending in _data is not a test itself: Qt Test calls it to fill the table, then calls
    // the slot of the same name once for each row.
    void workflow_data();
    void workflow();
    void addAnswersNewId();
    void viewAnswers();
    void listAnswer();
    void answerFieldsTheClientReads_data();
    void answerFieldsTheClientReads();
    void refusals_data();
    void refusals();
    void acceptedLimits_data();
    void acceptedLimits();
    void modeOneLetsTheModifierVerify();
    void modeTwoJudgesTheLastModifier();
    void textsAreStoredVerbatim();
    void messageIsAllOrNothing();
    void historyIsAppendOnly();
    void randomMessagesKeepTheBooksConsistent();
    void referenceAnswers();
    void logInChecksSaltedHash();
    void firstReleaseHashIsUpgraded();
    void repeatedFailuresMakeTheNextTryWait();
    void hostServicesForLibraries();
    void schemaAndDemoData();

    void verificationByProxyIsRefused();
    void versionsInAnswers();
    void staleVersionChangesNothing_data();
    void staleVersionChangesNothing();
    void versionsNeverRepeat();
    void unknownVerifyModeIsRefused_data();
    void unknownVerifyModeIsRefused();
    void operatorIdsCompareAsNumbers();
    void directSalesAccountOnlyForDirectSales();
    void storedNamesAreTheServicesOwn();
    void invisibleReadsLikeMissing();
    void listShowsWhatIsInForce();
    void overlapCheckStaysInItsBook();
    void disabledOperatorActsNoFurther();
};

void tst_HostService::workflow_data()
{
    // The columns are fetched by name in workflow(), while the values are streamed in by position,
    // so the order here, in Row and in the streaming loop has to agree.
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("op");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("end");        // -1: the setting is gone
    QTest::addColumn<double>("inForce"); // rate of the setting's own row afterwards
    QTest::addColumn<double>("pending"); // rate of the pending version, 0: none

    struct Row { int mode, start; const char* op; bool ok; int end; double inForce, pending; };
    // In the first row a verified setting at 1.5 gets an edit to 3.5: it ends in state 3 with 1.5
    // in force and 3.5 pending. Editing an addition (state 2) changes its own row instead, so 3.5
    // stands in the in-force column and nothing is pending. A pending deletion carries the old
    // rate, 1.5. Verifying state 3 brings 2.5 into force, the rate settingInState gave the pending
    // version. Refused rows repeat the state and rates they started with.
    const Row rows[] = {
        // verification on: pending versions beside the setting in force
        {1, 1, "edit", true, 3, 1.5, 3.5},   {1, 1, "delete", true, 4, 1.5, 1.5},
        {1, 1, "verify", false, 1, 1.5, 0},  {1, 1, "undo", false, 1, 1.5, 0},
        {1, 2, "edit", true, 2, 3.5, 0},     {1, 2, "delete", false, 2, 1.5, 0},
        {1, 2, "verify", true, 1, 1.5, 0},   {1, 2, "undo", true, -1, 0, 0},
        {1, 3, "edit", true, 3, 1.5, 3.5},   {1, 3, "delete", false, 3, 1.5, 2.5},
        {1, 3, "verify", true, 1, 2.5, 0},   {1, 3, "undo", true, 1, 1.5, 0},
        {1, 4, "edit", false, 4, 1.5, 1.5},  {1, 4, "delete", false, 4, 1.5, 1.5},
        {1, 4, "verify", true, -1, 0, 0},    {1, 4, "undo", true, 1, 1.5, 0},
        {1, 5, "edit", false, 5, 1.5, 0},    {1, 5, "delete", false, 5, 1.5, 0},
        {1, 5, "verify", false, 5, 1.5, 0},  {1, 5, "undo", false, 5, 1.5, 0},
        {1, 0, "edit", true, 0, 3.5, 0},     {1, 0, "delete", false, 0, 1.5, 0},
        {1, 0, "verify", true, 1, 1.5, 0},   {1, 0, "undo", true, -1, 0, 0},
        // mode 2 changes nothing for a checker who did not make the change
        {2, 3, "verify", true, 1, 2.5, 0},   {2, 4, "verify", true, -1, 0, 0},
        // verification off: changes in place, nothing to verify or withdraw
        {3, 1, "edit", true, 1, 3.5, 0},     {3, 1, "delete", true, -1, 0, 0},
        {3, 1, "verify", false, 1, 1.5, 0},  {3, 1, "undo", false, 1, 1.5, 0},
        {3, 0, "edit", true, 0, 3.5, 0},     {3, 0, "delete", true, -1, 0, 0},
        {3, 2, "edit", false, 2, 1.5, 0},    {3, 2, "delete", false, 2, 1.5, 0},
        {3, 3, "edit", false, 3, 1.5, 2.5},  {3, 4, "delete", false, 4, 1.5, 1.5},
        {3, 5, "edit", false, 5, 1.5, 0},    {3, 5, "delete", false, 5, 1.5, 0},
    };
    // The row name carries mode, state and operation, which is what a failure report shows and
    // what can be given on the command line to run one case.
    for (const Row& r : rows)
        QTest::addRow("mode %d, state %d, %s", r.mode, r.start, r.op)
            << r.mode << r.start << QString::fromLatin1(r.op) << r.ok << r.end << r.inForce << r.pending;
}

// Runs one row: bring a setting into the start state, switch to the mode under test, send one
// message, then compare the answer, the history, the state and both rates with the table.
void tst_HostService::workflow()
{
    QFETCH(int, mode);
    QFETCH(int, start);
    QFETCH(QString, op);
    QFETCH(bool, accepted);
    QFETCH(int, end);
    QFETCH(double, inForce);
    QFETCH(double, pending);

    // The start state is always built in mode 1 and the mode of the row is set afterwards. In mode
    // 3 a setting goes into force directly, so the states with pending versions could not be
    // produced there by messages.
    HostFixture f(1);
    const int id = settingInState(f, start);
    QVERIFY(id > 0);
    // Makes sure the builder really reached the start state; otherwise a refused message could
    // match the expected end for the wrong reason.
    QCOMPARE(f.State(id), start);
    f.SetMode(mode);
    // Edits and deletions carry a verify flag that must agree with the mode, or they are refused
    // as coming from a window with an outdated setting. Sending the right flag leaves the state of
    // the setting as the reason for a refusal.
    const bool on = mode != 3;
    // Counted after the set-up, since building the start state writes history entries of its own.
    const int historyBefore = f.Count("history");

    Reply r;
    // The senders are chosen so that rights do not decide the outcome: the maker may edit and
    // delete and may withdraw his own change, and the checker, who made no change, may verify even
    // in mode 2.
    if (op == "edit")
        r = f.Call(kMaker, "Edit_SUBINTR_Item", HostFixture::SaveMessage(id, on, {{"nll", "3.5"}}));
    else if (op == "delete")
        r = f.Call(kMaker, "Del_SUBINTR_Item", HostFixture::Key("Params", id, 5, on ? 1 : 0));
    else if (op == "verify")
        r = f.Call(kChecker, "Verify_SUBINTR_Item", HostFixture::Key("Params", id, 5));
    else
        r = f.Call(kMaker, "Undo_SUBINTR_Item", HostFixture::Key("Params", id, 5));

    QCOMPARE(r.ok(), accepted);
    // A refusal has to give a reason and leave no trace in the history; an accepted message gives
    // no error text and adds exactly one entry.
    if (!accepted) {
        QVERIFY2(!r.error.isEmpty(), "a refusal says why");
        QCOMPARE(f.Count("history"), historyBefore);
    } else {
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QCOMPARE(f.Count("history"), historyBefore + 1);
        // Compares the first four letters of the recorded method with the operation: "edit"
        // becomes "Edit", and "verify" becomes "V" + "eri" = "Veri". "delete" needs its own case,
        // because its message is Del_SUBINTR_Item and "Dele" would not match.
        QCOMPARE(lastHistoryMethod(f).left(4), op == "delete" ? QString("Del_") : op.left(1).toUpper() + op.mid(1, 3));
    }
    QCOMPARE(f.State(id), end);
    // With an expected end of -1 the setting is gone and there is no row to read a rate from, so
    // the rate is compared only while the setting exists.
    if (end >= 0)
        QCOMPARE(inForceRate(f, id), inForce);
    QCOMPARE(pendingRate(f, id), pending);
    // The rate alone says whether a pending row is expected, which works because the table gives
    // every pending version a rate above 0.
    QCOMPARE(f.Count("subintr_pending"), pending > 0 ? 1 : 0);
}

void tst_HostService::addAnswersNewId()
{
    // An addition is sent with id 0 and the new id comes back as the code of the reply, with an
    // empty result text. The second addition names another distributor, because the same one over
    // the same period would be refused as an overlap.
    HostFixture f(2);
    const Reply first = f.Call(kMaker, "Add_SUBINTR_Item", HostFixture::SaveMessage(0, true));
    const Reply second = f.Call(kMaker, "Add_SUBINTR_Item",
                                HostFixture::SaveMessage(0, true, {{"jgid", "D1"}, {"JGMC", "甲银行"}}));
    QVERIFY2(first.ok() && second.ok(), qPrintable(first.error + second.error));
    QVERIFY(first.code > 0);
    QVERIFY(second.code > first.code);
    QVERIFY(first.result.isEmpty());
    QCOMPARE(f.State(first.code), int(StateAdded));

    // With verification off the same kind of addition is in force at once. D2 is used because the
    // earlier additions of this test already cover the other distributors from the same date.
    f.SetMode(3);
    const int inForce = f.AddSetting(kMaker, {{"jgid", "D2"}});
    QCOMPARE(f.State(inForce), int(StateVerified));
}

void tst_HostService::viewAnswers()
{
    // Checks the single-setting answer for each kind of pending change: which versions come back,
    // in which order, and how l_xgbz marks them.
    HostFixture f(2);
    const int modified = settingInState(f, StateModified);
    RecordsetPtr rs = f.View(kSupervisor, modified, true);
    QVERIFY(rs);
    // A modified setting answers two rows: the pending version first, with l_xgbz 3 and rate 2.5,
    // then the version in force, with l_xgbz 1 and rate 1.5. The checks below go by this order.
    QCOMPARE(rs->RecordCount(), 2);
    // The dialog reads these names (in any letter case) from the single-setting answer.
    for (const char* name : {"L_ID", "l_ztbh", "d_ksrq", "d_jsrq", "VC_JGID", "VC_JXLX", "L_ZHLX", "L_JXTS",
                             "L_NJXTS", "EN_NLL", "vc_jfkm", "vc_dfkm", "l_xgbz"})
        QVERIFY2(rs->FieldIndex(QString::fromLatin1(name)) >= 0, name);
    rs->MoveFirst();
    QCOMPARE(field(rs, "l_xgbz").ToInt(), 3);
    QCOMPARE(field(rs, "EN_NLL").ToDouble(), 2.5);
    QCOMPARE(field(rs, "VC_LLR").ToString(), QString("1"));
    QCOMPARE(field(rs, "VC_DFKMMC").ToString(), QString("利息收入_申购款"));
    rs->MoveNext();
    QCOMPARE(field(rs, "l_xgbz").ToInt(), 1);
    QCOMPARE(field(rs, "EN_NLL").ToDouble(), 1.5);
    // The filter acts on the rows already fetched and lowers RecordCount from 2 to 1, leaving the
    // pending version.
    rs->SetFilter("l_xgbz>1");
    QCOMPARE(rs->RecordCount(), 1);

    // Verification off in the dialog: the setting in force only.
    rs = f.View(kSupervisor, modified, false);
    QVERIFY(rs);
    QCOMPARE(rs->RecordCount(), 1);
    rs->MoveFirst();
    QCOMPARE(field(rs, "EN_NLL").ToDouble(), 1.5);

    // Different distributors keep these two from overlapping the first setting, which is for ALL
    // over the same open period.
    const int added = settingInState(f, StateAdded, {{"jgid", "D1"}});
    const int deleted = settingInState(f, StateDeleted, {{"jgid", "D2"}});
    QVERIFY(added > 0 && deleted > 0);
    // Here one row is the whole answer: an addition has no version in force behind it and is
    // marked 2, and a pending deletion is marked 4.
    for (auto [id, flag] : {std::pair{added, 2}, std::pair{deleted, 4}}) {
        rs = f.View(kChecker, id, true);
        QVERIFY(rs);
        QCOMPARE(rs->RecordCount(), 1);
        rs->MoveFirst();
        QCOMPARE(field(rs, "l_xgbz").ToInt(), flag);
        // An open end is a null date, not an empty text or a far-off day, and readers have to test
        // for null.
        QVERIFY(field(rs, "d_jsrq").IsNull());
        // Dates come back as day numbers counted from 30 December 1899, which makes 1 January 2024
        // day 45292.
        QCOMPARE(field(rs, "d_ksrq").ToDateTime(), 45292.0); // 2024-01-01
    }

    // Opening a pending deletion for editing is refused; viewing it is not.
    const Reply edit = f.Call(kMaker, "View_SUBINTR_Item",
                              QString("<Params ID=\"%1\" ztbh=\"5\" verify=\"1\" Action=\"Edit\"/>").arg(deleted));
    // The maker has the right to edit this book and the setting was viewed without trouble above,
    // so the refusal comes from Action="Edit" on a pending deletion.
    QVERIFY(!edit.ok());
    QVERIFY(edit.error.contains("不能编辑"));
}

void tst_HostService::listAnswer()
{
    HostFixture f(2);
    // Three settings around the date asked for, 30 April 2024: the first ended on 31 March, the
    // second starts on 1 April and so only touches the first, and the third ends on the very day.
    // The third uses account type 2, which is accepted for D3 because that is a direct-sales
    // distributor.
    const int ended = f.AddSetting(kMaker, {{"end", "2024-03-31"}});
    const int open = f.AddSetting(kMaker, {{"begin", "2024-04-01"}});
    const int other = f.AddSetting(kMaker, {{"jgid", "D3"}, {"zhlx", "2"}, {"end", "2024-04-30"}});
    QVERIFY(ended > 0 && open > 0 && other > 0);
    QVERIFY(f.Call(kChecker, "Verify_SUBINTR_Item", HostFixture::Key("Params", open, 5)).ok());
    // Repeats the begin date because an edit sends the whole setting; leaving it out would move
    // the begin to the message's default day and into the period of the first setting.
    QVERIFY(f.Call(kMaker, "Edit_SUBINTR_Item", HostFixture::SaveMessage(open, true, {{"begin", "2024-04-01"}, {"nll", "2.25"}})).ok());

    RecordsetPtr rs = f.List(kViewer, 5, "20240430", true);
    QVERIFY(rs);
    QStringList names;
    for (int i = 0; i < rs->FieldCount(); ++i)
        names << rs->FieldName(i);
    // Comparing the whole lists checks the number, the spelling and the order of the columns at
    // once, so a column added to the service must also be added to ListColumnNames.
    QCOMPARE(names, InterestSettings::ListColumnNames());
    // Ended before the date: not listed; ending on the date: listed.
    QCOMPARE(rs->RecordCount(), 2);
    // The rows are read by position from here on, so the order of the list, with this setting
    // before the one for D3, is part of what is tested.
    rs->MoveFirst();
    QCOMPARE(field(rs, "L_ID").ToInt(), open);
    QCOMPARE(field(rs, "L_ZTBH").ToInt(), 5);
    QVERIFY(field(rs, "D_JSRQ").IsNull());
    // 45383 is 91 days after 45292: 31 for January, 29 for February 2024 and 31 for March.
    QCOMPARE(field(rs, "D_KSRQ").ToDateTime(), 45383.0); // 2024-04-01
    QCOMPARE(field(rs, "state").ToInt(), int(StateModified));
    QCOMPARE(field(rs, "EN_NLL").ToDouble(), 2.25);
    QCOMPARE(field(rs, "VC_LLR").ToString(), QString("1"));
    // The verifier is still the checker who brought the earlier version into force; the pending
    // edit has not been verified by anyone yet.
    QCOMPARE(field(rs, "VC_FHR").ToString(), QString("2"));
    QCOMPARE(field(rs, "VC_JGNAME").ToString(), QString("ALL"));
    QCOMPARE(field(rs, "VC_JFKMMC").ToString(), QString("应收利息_申购款"));
    QCOMPARE(field(rs, "VC_DFKMMC").ToString(), QString("利息收入_申购款"));
    rs->MoveNext();
    QCOMPARE(field(rs, "L_ID").ToInt(), other);
    QCOMPARE(field(rs, "VC_JGID").ToString(), QString("D3"));
    QCOMPARE(field(rs, "VC_JGNAME").ToString(), QString("D3"));
    QCOMPARE(field(rs, "L_ZHLX").ToInt(), 2);
    // This setting was added and never verified, so the verifier is null.
    QVERIFY(field(rs, "VC_FHR").IsNull());

    // Without verification the list shows the version in force.
    rs = f.List(kViewer, 5, "20240430", false);
    QVERIFY(rs);
    rs->MoveFirst();
    QCOMPARE(field(rs, "EN_NLL").ToDouble(), 1.5);

    // Another book's settings never appear; an empty book answers no rows.
    rs = f.List(kSupervisor, 6, "20240101", true);
    QVERIFY(rs);
    QCOMPARE(rs->RecordCount(), 0);
    // An answer without rows still describes all its columns, so a reader can look up fields
    // without treating an empty book as a special case.
    QCOMPARE(rs->FieldCount(), InterestSettings::ListColumnNames().size());
}

void tst_HostService::answerFieldsTheClientReads_data()
{
    // Each row names a message and the fields expected in its answer, separated by blanks. Some
    // columns appear in two spellings, such as L_ZTBH and l_ztbh, to make sure that the lookup
    // does not depend on letter case.
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("params");
    QTest::addColumn<QString>("fields"); // name:kind, kinds int, date, num, text; in the case the client writes
    const QString list = "Get_SUBINTR_List", view = "View_SUBINTR_Item";
    QTest::newRow("list") << list << "<param ztbh=\"5\" date=\"20240101\" verify=\"1\"/>"
                          << "L_ID:int L_ZTBH:int D_KSRQ:date D_JSRQ:date VC_JGID:text VC_JGNAME:text VC_JXLX:text "
                             "L_ZHLX:int L_JXTS:int L_NJXTS:int EN_NLL:num VC_JFKMMC:text VC_DFKMMC:text "
                             "VC_LLR:text VC_FHR:text state:int";
    // The %1 is filled with the id of the setting once the test has created it; the other rows
    // contain no placeholder and pass through unchanged.
    QTest::newRow("single") << view << "<Params ID=\"%1\" ztbh=\"5\" verify=\"1\" Action=\"View\"/>"
                            << "L_ID:int l_ztbh:int L_ZTBH:int d_ksrq:date d_jsrq:date VC_JGID:text VC_JXLX:text "
                               "L_ZHLX:int L_JXTS:int L_NJXTS:int EN_NLL:num VC_JFKM:text VC_DFKM:text vc_jfkm:text "
                               "vc_dfkm:text l_xgbz:int";
    QTest::newRow("books") << "GetGLZT_MOM_List" << "<Param FundID=\"\"/>" << "l_id:int vc_name:text";
    QTest::newRow("distributors") << "Get_TAXss_List" << "" << "vc_jgdm:text vc_jgmc:text VC_JGMC:text";
    QTest::newRow("book name") << "GetZTMC_List_Trade" << "<param ZTBH=\"5\"/>" << "vc_name:text";
    QTest::newRow("subjects") << "Account_KMList_Leaf" << "<param FundID=\"5\" YWLB = \"2005\"/>"
                              << "l_jdfx:int vc_name:text vc_code:text";
}

void tst_HostService::answerFieldsTheClientReads()
{
    QFETCH(QString, method);
    QFETCH(QString, params);
    QFETCH(QString, fields);
    HostFixture f(2);
    // A modified setting with an end date and a verifier: every field of both versions is set.
    const int id = settingInState(f, StateModified, {{"end", "2024-12-31"}});
    QVERIFY(id > 0);
    const Reply r = f.Call(kMaker, method, params.replace("%1", QString::number(id)));
    QVERIFY2(r.ok(), qPrintable(r.error));
    const RecordsetPtr rs = HostFixture::Rows(r.result);
    QVERIFY(rs);
    // Without this check an empty answer would pass, because the loop below would never test a
    // field.
    QVERIFY(rs->RecordCount() > 0);
    // Every field is tested in every row, so a column that is filled in one version and null in
    // the other is noticed too.
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext())
        for (const QString& spec : fields.split(' ')) {
            const QString name = spec.section(':', 0, 0), kind = spec.section(':', 1);
            QVERIFY2(rs->FieldIndex(name) >= 0, qPrintable(name));
            const Variant v = rs->Value(name);
            // Whole numbers, dates and texts must have exactly the expected type, since a client
            // that reads a number gets something else from a text holding digits. A rate may have
            // any numeric type. A kind that is not int, date or num is treated as text.
            const bool fits = kind == "int"    ? v.Type() == VarType::Integer
                              : kind == "date" ? v.Type() == VarType::Date
                              : kind == "num"  ? v.IsNumeric()
                                               : v.Type() == VarType::String;
            QVERIFY2(fits, qPrintable(QString("%1 is %2, holds '%3'").arg(name, kind, v.ToString())));
        }
}

void tst_HostService::refusals_data()
{
    // Each row is one message that must fail, with part of the reason it must give. The reasons
    // differ enough to tell a refusal by the intended check from one by an earlier check, so the
    // order of the service's checks is tested along with them.
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("user");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("params"); // %S a verified setting, %P a pending change of the maker, %Q of the supervisor
    QTest::addColumn<QString>("reason");

    // Builds a save message that is valid except for the fields given, so the one changed value is
    // what gets refused. Id 0 means an addition.
    auto save = [](QMap<QString, QString> fields, int id = 0) { return HostFixture::SaveMessage(id, true, fields); };
    const QString add = "Add_SUBINTR_Item";
    QTest::newRow("viewer cannot add") << 2 << kViewer << add << save({}) << "没有账套“基金五号”的维护权限";
    QTest::newRow("checker cannot add") << 2 << kChecker << add << save({}) << "维护权限";
    QTest::newRow("maker cannot verify") << 2 << kMaker << "Verify_SUBINTR_Item" << "<Params id=\"%P\" ztbh=\"5\"/>" << "复核权限";
    QTest::newRow("checker cannot delete") << 2 << kChecker << "Del_SUBINTR_Item" << "<Params verify=\"1\" id=\"%S\" ztbh=\"5\"/>" << "删除权限";
    // The texts for an invisible book use its number and the words for a missing book, unlike the
    // first row, where the viewer can see the book and is told its name.
    QTest::newRow("invisible book") << 2 << kMaker << add << save({{"ztbh", "6"}}) << "账套 6 不存在或您没有该账套的权限";
    QTest::newRow("invisible book list") << 2 << kMaker << "Get_SUBINTR_List" << "<param ztbh=\"6\" date=\"20240101\" verify=\"1\"/>" << "账套 6 不存在或您没有该账套的权限";
    QTest::newRow("only the maker withdraws") << 2 << kSupervisor << "Undo_SUBINTR_Item" << "<Params id=\"%P\" ztbh=\"5\"/>" << "只有提交该变更的操作员（1 制单员）才能撤回";
    QTest::newRow("mode 2: own change") << 2 << kSupervisor << "Verify_SUBINTR_Item" << "<Params id=\"%Q\" ztbh=\"5\"/>" << "不能复核自己的修改";
    QTest::newRow("invisible book name") << 2 << kMaker << "GetZTMC_List_Trade" << "<param ZTBH=\"6\"/>" << "账套 6 不存在或您没有该账套的权限";
    QTest::newRow("invisible book subjects") << 2 << kMaker << "Account_KMList_Leaf" << "<param FundID=\"6\" YWLB = \"2005\"/>" << "账套 6 不存在或您没有该账套的权限";
    QTest::newRow("invisible book parameter") << 2 << kMaker << "Get_Account_SysParam" << "<Param FundID=\"6\" Param=\"JCSZ_SUBINTSZSFFH\"/>" << "账套 6 不存在或您没有该账套的权限";
    QTest::newRow("overlaps a setting in force") << 2 << kMaker << add << save({{"begin", "2024-06-01"}, {"end", "2024-06-30"}}) << "期间重叠";
    // The D2 setting in force starts in 2024 and has no end, so a period from 2023 to 2030
    // contains its start and overlaps it.
    QTest::newRow("overlaps open-ended") << 2 << kMaker << add << save({{"jgid", "D2"}, {"begin", "2023-01-01"}, {"end", "2030-01-01"}}) << "期间重叠";
    // The D1 setting in force ends on 30 June 2024, so a start in 2026 is free of it. It collides
    // with the pending edit, which removes the end date.
    QTest::newRow("overlaps a pending version") << 2 << kMaker << add << save({{"jgid", "D1"}, {"begin", "2026-01-01"}}) << "期间重叠";
    // The id -1 is a placeholder for the verified ALL setting, which is known only when the test
    // runs. Moved to D1 for March 2024 it falls into D1's first half of 2024.
    QTest::newRow("edit into an overlap") << 2 << kMaker << "Edit_SUBINTR_Item" << save({{"jgid", "D1"}, {"begin", "2024-03-01"}, {"end", "2024-03-31"}}, -1) << "期间重叠";
    QTest::newRow("end before start") << 2 << kMaker << add << save({{"begin", "2025-05-02"}, {"end", "2025-05-01"}}) << "结束日期不能小于开始日期";
    QTest::newRow("unknown book") << 2 << kMaker << add << save({{"ztbh", "99"}}) << "账套 99 不存在";
    QTest::newRow("unknown distributor") << 2 << kMaker << add << save({{"jgid", "D9"}}) << "销售商“D9”不存在";
    QTest::newRow("credit subject as debit") << 2 << kMaker << add << save({{"jfkm", "6011.02"}}) << "借方科目“6011.02”不是账套“基金五号”的末级借方科目";
    QTest::newRow("non-leaf subject") << 2 << kMaker << add << save({{"jfkm", "1221"}}) << "末级借方科目";
    QTest::newRow("another book's subject") << 2 << kMaker << add << save({{"jfkm", "1002.09"}}) << "借方科目";
    QTest::newRow("debit subject as credit") << 2 << kMaker << add << save({{"dfkm", "1221.03"}}) << "末级贷方科目";
    QTest::newRow("rate 0") << 2 << kMaker << add << save({{"nll", "0"}}) << "年利率(%)应在 0.0001 至 99.99 之间，最多四位小数，收到“0”";
    QTest::newRow("rate 100") << 2 << kMaker << add << save({{"nll", "100"}}) << "年利率";
    QTest::newRow("rate not a number") << 2 << kMaker << add << save({{"nll", "1,5"}}) << "不是数字";
    QTest::newRow("days 0") << 2 << kMaker << add << save({{"jxts", "0"}}) << "计息天数应为 1 至 9999";
    QTest::newRow("days 10000") << 2 << kMaker << add << save({{"jxts", "10000"}}) << "计息天数";
    QTest::newRow("days fractional") << 2 << kMaker << add << save({{"jxts", "1.5"}}) << "整数";
    QTest::newRow("days per year 367") << 2 << kMaker << add << save({{"njxts", "367"}}) << "年计息天数应为 1 至 366";
    QTest::newRow("account type 3") << 2 << kMaker << add << save({{"zhlx", "3"}}) << "账户类型";
    QTest::newRow("interest type 0") << 2 << kMaker << add << save({{"jxlx", "0"}}) << "计息类型";
    QTest::newRow("no such day") << 2 << kMaker << add << save({{"begin", "2024-02-30"}}) << "日期“2024-02-30”无效";
    // The message says verification is off while the service runs in mode 2, as a window opened
    // before the parameter changed would do.
    QTest::newRow("stale verify flag") << 2 << kMaker << add << HostFixture::SaveMessage(0, false) << "系统已启用复核（参数 JCSZ_SUBINTSZSFFH=2）";
    QTest::newRow("verify with verification off") << 3 << kChecker << "Verify_SUBINTR_Item" << "<Params id=\"%S\" ztbh=\"5\"/>" << "未启用复核";
    // The text is 21 characters long and breaks off after the equals sign, so the place named in
    // the reason is its last character.
    QTest::newRow("not XML") << 2 << kMaker << add << "<Param ID=\"0\" verify=" << "参数文本不是有效的XML：属性写法有误（缺少引号、等号或结尾）（第 21 个字符处）";
    QTest::newRow("element not closed") << 2 << kMaker << add << "<Param ID=\"0\">" << "参数文本不是有效的XML：元素没有正确结束";
    // From 2025 on the ALL period is free, so the first element alone would be accepted; what
    // makes the message fail is the second element behind it. The next row uses the same date for
    // the same reason.
    QTest::newRow("second element") << 2 << kMaker << add << save({{"begin", "2025-01-01"}}) + "<Param ID=\"0\"/>" << "只能有一个元素";
    QTest::newRow("text after the element") << 2 << kMaker << add << save({{"begin", "2025-01-01"}}) + "x" << "元素之外不能有文本";
    QTest::newRow("comment only") << 2 << kMaker << add << "<!-- Param -->" << "不是有效的XML：没有元素";
    // The two ids name different settings, so taking either one silently would act on a setting
    // the sender may not have meant.
    QTest::newRow("attribute twice") << 2 << kChecker << "Verify_SUBINTR_Item" << "<Params id=\"%P\" id=\"%S\" ztbh=\"5\"/>" << "属性 id 重复出现";
    QTest::newRow("attribute twice in another case") << 2 << kChecker << "Verify_SUBINTR_Item" << "<Params id=\"%P\" ztbh=\"5\" ID=\"%S\"/>" << "属性 ID 重复出现";
    QTest::newRow("empty parameters") << 2 << kMaker << "Get_SUBINTR_List" << "" << "参数文本为空";
    QTest::newRow("missing date") << 2 << kMaker << "Get_SUBINTR_List" << "<param ztbh=\"5\" verify=\"1\"/>" << "缺少属性 date";
    // Seven digits could mean 31 January or the first day of a thirteenth month, so the date is
    // refused instead of being guessed.
    QTest::newRow("eight digits only") << 2 << kMaker << "Get_SUBINTR_List" << "<param ztbh=\"5\" date=\"2024131\" verify=\"1\"/>" << "无效";
    QTest::newRow("unknown method") << 2 << kMaker << "Drop_SUBINTR_Table" << "<Params/>" << "未知的业务方法：Drop_SUBINTR_Table";
    // A book the operator may see is named by its name; one he may not see only by the number
    // he sent, exactly as a book that does not exist.
    QTest::newRow("key of another book") << 2 << kChecker << "Verify_SUBINTR_Item" << "<Params id=\"%P\" ztbh=\"6\"/>" << "的设置（账套“基金六号”），可能已被其他操作员删除";
    // The checker may see book 5, so the reason names it by its name; in the two rows below the
    // maker cannot see the book and gets back the number he sent.
    QTest::newRow("unknown setting") << 2 << kChecker << "Verify_SUBINTR_Item" << "<Params id=\"9999\" ztbh=\"5\"/>" << "未找到编号为 9999 的设置（账套“基金五号”），可能已被其他操作员删除";
    QTest::newRow("key of an invisible book") << 2 << kMaker << "Verify_SUBINTR_Item" << "<Params id=\"%P\" ztbh=\"6\"/>" << "的设置（账套 6），可能已被其他操作员删除";
    QTest::newRow("key of an unknown book") << 2 << kMaker << "Undo_SUBINTR_Item" << "<Params id=\"%P\" ztbh=\"99\"/>" << "的设置（账套 99），可能已被其他操作员删除";
    // Ids are read as numbers: " 3" and "03" name setting 3, a fraction or a word nothing.
    QTest::newRow("id as a fraction") << 2 << kChecker << "Verify_SUBINTR_Item" << "<Params id=\"%P.0\" ztbh=\"5\"/>" << "参数 id 的值“%P.0”不是整数";
    QTest::newRow("id in hexadecimal") << 2 << kChecker << "Verify_SUBINTR_Item" << "<Params id=\"0x%P\" ztbh=\"5\"/>" << "不是整数";
    QTest::newRow("version as a fraction") << 2 << kChecker << "Verify_SUBINTR_Item" << "<Params id=\"%P\" ztbh=\"5\" version=\"2.0\"/>" << "参数 version 的值“2.0”不是整数";
    QTest::newRow("version empty") << 2 << kChecker << "Verify_SUBINTR_Item" << "<Params id=\"%P\" ztbh=\"5\" version=\"\"/>" << "参数 version 的值“”不是整数";
    QTest::newRow("version beyond an integer") << 2 << kChecker << "Verify_SUBINTR_Item" << "<Params id=\"%P\" ztbh=\"5\" version=\"99999999999999999999\"/>" << "不是整数";
    // -2 is a whole number, so it passes the number check and fails as a version that does not
    // match the current one, with the same words as any outdated version.
    QTest::newRow("version negative") << 2 << kChecker << "Verify_SUBINTR_Item" << "<Params id=\"%P\" ztbh=\"5\" version=\"-2\"/>" << "已被其他操作员修改";
    QTest::newRow("version twice") << 2 << kChecker << "Verify_SUBINTR_Item" << "<Params id=\"%P\" ztbh=\"5\" version=\"2\" VERSION=\"2\"/>" << "属性 VERSION 重复出现";

    // Hostile and careless texts: each refused with its reason before anything is looked up.
    auto raw = [&](const QString& name, const QString& text) { return save({{name, "@@"}}).replace("@@", text); };
    const QString verify = "Verify_SUBINTR_Item";
    // raw() puts a marker through the save message and then swaps the text in, so it arrives
    // exactly as written, without the escaping that save() gives to characters such as & and <.
    // Here the name alone takes up the full 1048576 bytes and the rest of the message goes over
    // the limit.
    QTest::newRow("over 1 MB") << 2 << kMaker << add << raw("JGMC", QString(1024 * 1024, 'x')) << "参数文本超过 1048576 字节";
    // The limit counts bytes of UTF-8, not characters: 400 * 1024 = 409600 characters of three
    // bytes each make 1228800 bytes, over the limit although the number of characters is far below
    // it.
    QTest::newRow("over 1 MB of UTF-8") << 2 << kMaker << add << raw("JGMC", QString(400 * 1024, QChar(0x94F6))) << "超过 1048576 字节";
    // With id and ztbh the 999 added attributes make 1001, one more than allowed.
    QString many = "<Params id=\"%S\" ztbh=\"5\"";
    for (int i = 0; i < 999; ++i)
        many += QString(" a%1=\"\"").arg(i);
    QTest::newRow("1001 attributes") << 2 << kChecker << verify << many + "/>" << "参数文本的属性超过 1000 个";
    // These 100000 attributes come to just under 989000 bytes, so the size limit does not catch
    // them first and the attribute limit is what refuses the message.
    QString lots = "<Params";
    for (int i = 0; i < 100000; ++i)
        lots += QString(" a%1=\"\"").arg(i);
    QTest::newRow("100,000 attributes") << 2 << kChecker << verify << lots + "/>" << "属性超过 1000 个";
    // Counted before the parser runs: an unfinished text of many attributes reads the same.
    QTest::newRow("1001 attributes, never closed") << 2 << kChecker << verify << many + " b=\"\" c=\"" << "属性超过 1000 个";
    // The 1200 equals signs stand inside one value, so they must not be counted as attributes. The
    // expected reason is the length of the name, which also comes before the check that D9 does
    // not exist.
    QTest::newRow("'=' inside values counts nothing") << 2 << kMaker << add
        << save({{"JGMC", QString(1200, '=')}, {"jgid", "D9"}}) << "销售商名称（参数 JGMC）超过 100 个字符";
    QTest::newRow("code of 31 characters") << 2 << kMaker << add << save({{"jgid", QString(31, 'D')}}) << "销售商代码（参数 jgid）超过 30 个字符";
    QTest::newRow("subject code of 31") << 2 << kMaker << add << save({{"dfkm", QString(31, '6')}}) << "贷方科目代码（参数 dfkm）超过 30 个字符";
    QTest::newRow("name of 101 characters") << 2 << kMaker << add << save({{"JGMC", QString(101, QChar(0x7532))}}) << "销售商名称（参数 JGMC）超过 100 个字符";
    QTest::newRow("dictionary name of 101") << 2 << kMaker << "Get_Dictionary" << QString("<Param Name=\"%1\"/>").arg(QString(101, 'x')) << "字典名称（参数 Name）超过 100 个字符";
    QTest::newRow("undeclared entity") << 2 << kMaker << add << raw("JGMC", "&nbsp;") << "未声明的实体“&nbsp;”";
    // The entity is declared in the doctype and is still reported as undeclared: entities from a
    // doctype are not accepted. The next row declares one without using it and is refused for the
    // doctype itself.
    QTest::newRow("entity of a doctype") << 2 << kMaker << add << "<!DOCTYPE Param [<!ENTITY x \"ALL\">]>" + raw("jgid", "&x;") << "未声明的实体“&x;”";
    QTest::newRow("doctype") << 2 << kMaker << add << "<!DOCTYPE Param [<!ENTITY x \"y\">]>" + save({}) << "不能含有文档类型声明";
    QTest::newRow("bare ampersand") << 2 << kMaker << add << raw("JGMC", "A & B") << "文本中的“&”应写作“&amp;”";
    QTest::newRow("reference to NUL") << 2 << kMaker << add << raw("JGMC", "&#0;") << "字符引用“&#0;”不是 XML 允许的字符";
    QTest::newRow("reference to U+0001") << 2 << kMaker << add << raw("jgid", "AL&#x1;L") << "字符引用“&#x1;”不是 XML 允许的字符";
    QTest::newRow("reference to U+FFFE") << 2 << kMaker << add << raw("jgid", "&#xFFFE;") << "“&#xFFFE;”不是 XML 允许的字符";
    // 55296 is the decimal form of U+D800, the first surrogate, so this tests decimal references
    // and the surrogate range together.
    QTest::newRow("reference to a surrogate") << 2 << kMaker << add << raw("jgid", "&#55296;") << "“&#55296;”不是 XML 允许的字符";
    // One past U+10FFFF, the last code point of Unicode.
    QTest::newRow("reference beyond Unicode") << 2 << kMaker << add << raw("jgid", "&#x110000;") << "不是 XML 允许的字符";
    QTest::newRow("reference without digits") << 2 << kMaker << add << raw("jgid", "&#x;") << "不是 XML 允许的字符";
    QTest::newRow("control character") << 2 << kMaker << add << raw("JGMC", QString(QChar(0x01))) << "参数文本含有 XML 不允许的字符 U+0001";
    // The character rule covers the whole text, comments included, not just the attribute values.
    QTest::newRow("escape character in a comment") << 2 << kMaker << add << "<!-- \x1b -->" + save({}) << "不允许的字符 U+001B";
    QTest::newRow("U+FFFF") << 2 << kMaker << add << raw("JGMC", QString(QChar(0xFFFF))) << "不允许的字符 U+FFFF";
    QTest::newRow("lone surrogate") << 2 << kMaker << add << raw("JGMC", QString(QChar(0xD800))) << "不允许的字符 U+D800";
    QTest::newRow("NUL") << 2 << kMaker << add << raw("JGMC", QString(QChar(0))) << "不允许的字符 U+0000";
    QTest::newRow("root of another method") << 2 << kMaker << add << QString(save({})).replace("<Param ", "<Params ") << "参数文本的元素应为 <Param>，收到 <Params>";
    QTest::newRow("unknown root") << 2 << kChecker << verify << "<Drop id=\"%P\" ztbh=\"5\"/>" << "元素应为 <Params>，收到 <Drop>";
    QTest::newRow("child element") << 2 << kChecker << verify << "<Params id=\"%P\" ztbh=\"5\"><id>%S</id></Params>" << "参数元素 <Params> 不能含有子元素 <id>";
    QTest::newRow("text in the element") << 2 << kChecker << verify << "<Params id=\"%P\" ztbh=\"5\">%S</Params>" << "不能含有文本";
    QTest::newRow("CDATA in the element") << 2 << kChecker << verify << "<Params id=\"%P\" ztbh=\"5\"><![CDATA[&]]></Params>" << "不能含有文本";
    // An empty end means an open-ended setting, whereas a missing end is refused. Otherwise a
    // message that lost the attribute would silently make a setting open-ended.
    QTest::newRow("save without end") << 2 << kMaker << add << QString(save({{"jgid", "D1"}})).remove(" end=\"\"") << "参数缺少属性 end";
    QTest::newRow("rate below 0.0001") << 2 << kMaker << add << save({{"nll", "0.00009"}}) << "年利率(%)应在 0.0001 至 99.99 之间，最多四位小数，收到“0.00009”";
    // 1.23456 lies inside the allowed range, so this can only fail on the number of decimals; the
    // row above, 0.00009, also lies below the smallest rate.
    QTest::newRow("rate with five decimals") << 2 << kMaker << add << save({{"nll", "1.23456"}}) << "最多四位小数";
    QTest::newRow("rate 99.991") << 2 << kMaker << add << save({{"nll", "99.991"}}) << "最多四位小数";
    QTest::newRow("rate negative") << 2 << kMaker << add << save({{"nll", "-1"}}) << "年利率";
    // 1e999 is too large for a double, and it is refused as not being a number instead of being
    // read as infinity.
    QTest::newRow("rate infinite") << 2 << kMaker << add << save({{"nll", "1e999"}}) << "不是数字";
    // Days must be written as a plain whole number: 1e1 is refused although it equals 10, while
    // acceptedLimits shows that 30.0 is still accepted.
    QTest::newRow("days 1e1") << 2 << kMaker << add << save({{"jxts", "1e1"}}) << "计息天数应为 1 至 9999 之间的整数，收到“1e1”";
    QTest::newRow("days 30.5") << 2 << kMaker << add << save({{"jxts", "30.5"}}) << "计息天数";
    QTest::newRow("days a year negative") << 2 << kMaker << add << save({{"njxts", "-360"}}) << "年计息天数";
    // Too large for any integer type in use, so it must be refused as out of range and must not
    // wrap round to some smaller number.
    QTest::newRow("days huge") << 2 << kMaker << add << save({{"jxts", "99999999999999999999"}}) << "计息天数";
}

void tst_HostService::refusals()
{
    QFETCH(int, mode);
    QFETCH(int, user);
    QFETCH(QString, method);
    QFETCH(QString, params);
    QFETCH(QString, reason);

    HostFixture f(1);
    // In force: ALL / 1 / 1 through 2024; D1 for the first half of 2024 with a pending change
    // that makes it open-ended (by the maker); D2 from 2024 with a pending rate change by the
    // supervisor.
    const int s = f.AddSetting(kMaker, {{"end", "2024-12-31"}});
    // Open to 30 June 2024 when it is verified; the maker's edit below leaves the end date out and
    // so makes the pending version open-ended.
    const int p = f.AddSetting(kMaker, {{"jgid", "D1"}, {"end", "2024-06-30"}});
    const int q = f.AddSetting(kSupervisor, {{"jgid", "D2"}});
    // All three are brought into force first, because an edit leaves a pending version beside the
    // setting only once it is verified.
    for (int id : {s, p, q})
        QVERIFY(f.Call(kChecker, "Verify_SUBINTR_Item", HostFixture::Key("Params", id, 5)).ok());
    QVERIFY(f.Call(kMaker, "Edit_SUBINTR_Item", HostFixture::SaveMessage(p, true, {{"jgid", "D1"}})).ok());
    QVERIFY(f.Call(kSupervisor, "Edit_SUBINTR_Item", HostFixture::SaveMessage(q, true, {{"jgid", "D2"}, {"nll", "2"}})).ok());
    // Set after the settings are built, so the rows for mode 3 also find pending versions to work
    // on.
    f.SetMode(mode);
    // An edit message of this table edits the verified ALL setting.
    params.replace("ID=\"-1\"", QString("ID=\"%1\"").arg(s));
    // The ids are known only now, so the placeholders of the table are filled in here. The reason
    // gets %P as well, because one refusal quotes the value it was sent.
    params.replace("%S", QString::number(s)).replace("%P", QString::number(p)).replace("%Q", QString::number(q));
    reason.replace("%P", QString::number(p));

    // Taken after all set-up, so the comparison at the end shows what the refused message alone
    // did, which must be nothing.
    const QString before = snapshot(f);
    const Reply r = f.Call(user, method, params);
    QVERIFY2(!r.ok(), "the message must be refused");
    QVERIFY2(r.error.contains(reason), qPrintable(r.error));
    QVERIFY(r.result.isEmpty());
    QCOMPARE(snapshot(f), before);
}

void tst_HostService::acceptedLimits_data()
{
    // Values just inside the limits that refusals_data tests from the outside, such as 99.99 here
    // against 100 and 99.991 there.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::newRow("rate 99.99") << "nll" << "99.99";
    QTest::newRow("rate 0.01") << "nll" << "0.01";
    QTest::newRow("9999 days") << "jxts" << "9999";
    QTest::newRow("366 days a year") << "njxts" << "366";
    QTest::newRow("days as 30.0") << "jxts" << "30.0";
    QTest::newRow("end on the start day") << "end" << "2024-01-01";
    QTest::newRow("begin as eight digits") << "begin" << "20240101";
    QTest::newRow("rate 0.0001") << "nll" << "0.0001";
    QTest::newRow("rate with four decimals") << "nll" << "1.2345";
    QTest::newRow("rate written with an exponent") << "nll" << "1.5e0";
    // Trailing zeros do not count as decimals: 1.500000 has six digits after the point but equals
    // 1.5, so the limit of four is kept.
    QTest::newRow("rate with trailing zeros") << "nll" << "1.500000";
    QTest::newRow("name of 100 characters") << "JGMC" << QString(100, QChar(0x7532));
    QTest::newRow("code of 30 characters") << "VC_ZTMC" << QString(30, 'x');
    // The save message escapes these five characters, so they arrive as text and are accepted,
    // unlike the bare ampersand among the refusals.
    QTest::newRow("predefined entities") << "JGMC" << "&<>\"'";
}

void tst_HostService::acceptedLimits()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    HostFixture f(2);
    const Reply r = f.Call(kMaker, "Add_SUBINTR_Item", HostFixture::SaveMessage(0, true, {{name, value}}));
    QVERIFY2(r.ok(), qPrintable(r.error));
    // Periods that only touch or differ in interest type do not overlap.
    QVERIFY(f.AddSetting(kMaker, {{"begin", "2024-01-02"}, {"jxlx", "2"}, {"JXLXMC", "赎回"}}) > 0);
    // Ends on 31 December 2023, the day before the setting under test begins. Both ends of a
    // period count as part of it, so sharing even one day would be refused.
    QVERIFY(f.AddSetting(kMaker, {{"begin", "2023-01-01"}, {"end", "2023-12-31"}}) > 0);
}

void tst_HostService::modeOneLetsTheModifierVerify()
{
    // The supervisor has both the right to change and the right to verify, so in mode 1 one person
    // may do both steps. In mode 2 the same pair of messages is refused.
    HostFixture f(1);
    const int id = f.AddSetting(kSupervisor);
    const Reply r = f.Call(kSupervisor, "Verify_SUBINTR_Item", HostFixture::Key("Params", id, 5));
    QVERIFY2(r.ok(), qPrintable(r.error));
    QCOMPARE(f.State(id), int(StateVerified));
}

void tst_HostService::modeTwoJudgesTheLastModifier()
{
    // Whoever changed a pending version last is its maker: the author of a deletion request, or
    // the operator who edited someone else's pending addition.
    HostFixture f(2);
    // Starts from a setting the maker added and the checker verified, so the supervisor's part is
    // just the deletion request that he then may not confirm.
    const int deletion = settingInState(f, StateVerified);
    QVERIFY(f.Call(kSupervisor, "Del_SUBINTR_Item", HostFixture::Key("Params", deletion, 5, 1)).ok());
    Reply r = f.Call(kSupervisor, "Verify_SUBINTR_Item", HostFixture::Key("Params", deletion, 5));
    QVERIFY(r.error.contains("不能复核自己的修改"));

    // The maker adds and the supervisor edits, so the supervisor is the last modifier although he
    // did not create the setting.
    const int byMaker = f.AddSetting(kMaker, {{"jgid", "D1"}});
    QVERIFY(f.Call(kSupervisor, "Edit_SUBINTR_Item", HostFixture::SaveMessage(byMaker, true, {{"jgid", "D1"}, {"nll", "2"}})).ok());
    r = f.Call(kSupervisor, "Verify_SUBINTR_Item", HostFixture::Key("Params", byMaker, 5));
    QVERIFY(r.error.contains("不能复核自己的修改"));
    // ... and only he may withdraw it now.
    r = f.Call(kMaker, "Undo_SUBINTR_Item", HostFixture::Key("Params", byMaker, 5));
    QVERIFY(r.error.contains("只有提交该变更的操作员（3 主管）才能撤回"));

    // The supervisor added it and the maker changed it since: neither may verify, the
    // checker who touched none of it may.
    const int bySupervisor = f.AddSetting(kSupervisor, {{"jgid", "D2"}});
    QVERIFY(f.Call(kMaker, "Edit_SUBINTR_Item", HostFixture::SaveMessage(bySupervisor, true, {{"jgid", "D2"}, {"nll", "2"}})).ok());
    r = f.Call(kSupervisor, "Verify_SUBINTR_Item", HostFixture::Key("Params", bySupervisor, 5));
    QVERIFY(r.error.contains("您修改过该设置待复核的内容，不能复核"));
    r = f.Call(kChecker, "Verify_SUBINTR_Item", HostFixture::Key("Params", bySupervisor, 5));
    QVERIFY2(r.ok(), qPrintable(r.error));
    // The rate 2 of the last edit is in force now, so the checker confirmed the content as edited
    // and not the supervisor's first version.
    QCOMPARE(f.State(bySupervisor), int(StateVerified));
    QCOMPARE(inForceRate(f, bySupervisor), 2.0);
}

void tst_HostService::textsAreStoredVerbatim()
{
    // Sends texts full of quotes, markup and SQL through a message, the database and two answers,
    // and expects each back unchanged.
    HostFixture f(2);
    // 29 characters long, one below the limit of 30 for codes, so the length check lets it
    // through.
    const QString code = "Q\"&<>'; DROP TABLE subintr;--";
    const QString name = "甲&乙 \"直销\" <银行> 'x' OR 1=1";
    const QString subject = "应收<利息> & \"申购\" ');DELETE FROM subjects;--";
    // The code has to exist as a distributor and, with l_jdfx 1, as a debit subject of book 5,
    // since the service checks both before it stores a setting. The values are bound to the
    // question marks and so are not read as SQL.
    f.Service().Database().Run("INSERT INTO distributors VALUES (?, ?)", {code, name});
    f.Service().Database().Run("INSERT INTO subjects (l_ztbh, vc_code, vc_name, l_jdfx) VALUES (5, ?, ?, 1)",
                               {code, subject});
    const int id = f.AddSetting(kMaker, {{"jgid", code}, {"JGMC", name}, {"jfkm", code}});
    QVERIFY(id > 0);

    RecordsetPtr rs = f.List(kMaker, 5, "20240101", true);
    QVERIFY(rs);
    QCOMPARE(rs->RecordCount(), 1);
    rs->MoveFirst();
    QCOMPARE(field(rs, "VC_JGID").ToString(), code);
    QCOMPARE(field(rs, "VC_JGNAME").ToString(), code);
    QCOMPARE(field(rs, "VC_JGMC").ToString(), name);
    QCOMPARE(field(rs, "VC_JFKM").ToString(), code);
    QCOMPARE(field(rs, "VC_JFKMMC").ToString(), subject);

    const Reply taxss = f.Call(kMaker, "Get_TAXss_List", "");
    rs = HostFixture::Rows(taxss.result);
    QVERIFY(rs);
    QVERIFY(rs->FindFirst({rs->FieldIndex("vc_jgmc")}, {Variant(name)}, false) >= 0);
    // The count includes the subject inserted above, so the DELETE inside its name was stored as
    // text and did not run.
    QCOMPARE(f.Count("subjects"), 8);
    // One message was sent, so there is one history entry and the query needs no order.
    QVERIFY(f.Service().Database().Scalar("SELECT vc_after FROM history").toString().contains("OR 1=1"));
}

void tst_HostService::messageIsAllOrNothing()
{
    HostFixture f(2);
    const int id = settingInState(f, StateModified);
    QVERIFY(id > 0);
    // The history write is the last step of every change; make it fail.
    TestDatabase::FailHistoryInserts(f.Service().Database(), "disk full");
    // Taken once the history is set to fail, so what follows must leave exactly this state.
    const QString before = snapshot(f);
    for (const QString& msg : {QString("Verify_SUBINTR_Item"), QString("Undo_SUBINTR_Item")}) {
        // The checker verifies and the maker withdraws, as they would be allowed to, so the
        // failing history write is the one thing that can refuse the message.
        const Reply r = f.Call(msg.startsWith("V") ? kChecker : kMaker, msg, HostFixture::Key("Params", id, 5));
        QVERIFY(!r.ok());
        QVERIFY(r.error.contains("disk full"));
        QCOMPARE(snapshot(f), before);
    }
    // D1 avoids an overlap with the setting for ALL, so the addition gets as far as its history
    // entry and the new row has to be taken back.
    const Reply add = f.Call(kMaker, "Add_SUBINTR_Item", HostFixture::SaveMessage(0, true, {{"jgid", "D1"}}));
    QVERIFY(!add.ok());
    QCOMPARE(snapshot(f), before);
    // The failed transactions left the connection usable.
    TestDatabase::StopFailingHistoryInserts(f.Service().Database());
    QVERIFY(f.Call(kChecker, "Verify_SUBINTR_Item", HostFixture::Key("Params", id, 5)).ok());
}

void tst_HostService::historyIsAppendOnly()
{
    HostFixture f(2);
    const int id = settingInState(f, StateModified);
    // Three entries: the maker's addition, the checker's verification and the maker's edit, all
    // sent by settingInState.
    QCOMPARE(f.Count("history"), 3);
    QSqlQuery q = f.Service().Database().Run(
        "SELECT l_operator, vc_method, vc_before, vc_after, d_time FROM history ORDER BY l_seq");
    QVERIFY(q.next());
    QCOMPARE(q.value(1).toString(), QString("Add_SUBINTR_Item"));
    // An addition has nothing before it, so the first text is NULL, and the text after it shows
    // state 2.
    QVERIFY(q.value(2).isNull());
    QVERIFY(q.value(3).toString().contains("\"state\":2"));
    // Steps over the verification to the edit. Its text before shows the verified state 1, and its
    // text after includes the pending version.
    QVERIFY(q.next() && q.next());
    QCOMPARE(q.value(0).toInt(), kMaker);
    QCOMPARE(q.value(1).toString(), QString("Edit_SUBINTR_Item"));
    QVERIFY(q.value(2).toString().contains("\"state\":1"));
    QVERIFY(q.value(3).toString().contains("\"pending\""));
    QVERIFY(!q.value(4).toString().isEmpty());
    // Ends the read on the history before the statements below try to change the same table.
    q.finish();

    for (const char* sql : {"UPDATE history SET vc_after = NULL", "DELETE FROM history"}) {
        bool refused = false;
        // Run reports a failed statement by throwing, so the refusal is caught here. Checking the
        // text makes sure that it was the rule against changes and not some other failure, such as
        // a mistyped column name.
        try {
            f.Service().Database().Run(QString::fromLatin1(sql));
        } catch (const BusinessError& e) {
            refused = e.Message().contains("append-only");
        }
        QVERIFY2(refused, sql);
    }
    QCOMPARE(f.Count("history"), 3);
    Q_UNUSED(id);
}

void tst_HostService::randomMessagesKeepTheBooksConsistent()
{
    // Many operators sending random changes: whatever is accepted or refused, pending versions
    // match the states, periods never overlap, and every accepted change is in the history.
    HostFixture f(2);
    // The fixed seed gives the same messages on each run, so a failure can be repeated and traced.
    QRandomGenerator rng(20240131);
    const QStringList methods{"Add_SUBINTR_Item", "Edit_SUBINTR_Item", "Del_SUBINTR_Item", "Verify_SUBINTR_Item",
                              "Undo_SUBINTR_Item", "View_SUBINTR_Item", "Get_SUBINTR_List"};
    // D9 does not exist, and among the dates below 2024-13-01 is no date at all, so a share of the
    // messages must be refused for their content.
    const QStringList distributors{"ALL", "D1", "D2", "D3", "D9"};
    const QStringList dates{"2024-01-01", "2024-03-31", "2024-04-01", "2024-12-31", "2025-01-01", "", "2024-13-01"};
    int accepted = 0;
    for (int i = 0; i < 600; ++i) {
        const QString method = methods[rng.bounded(methods.size())];
        const int user = 1 + rng.bounded(4);
        // Ids from 1 to 8 are few enough for the messages to meet settings that exist and each
        // other's pending changes, while some still name a setting that is missing or gone.
        const int id = 1 + rng.bounded(8);
        QString params;
        if (method == "Add_SUBINTR_Item" || method == "Edit_SUBINTR_Item") {
            QString begin = dates[rng.bounded(dates.size())];
            // The empty date stays possible for the end, where it means open-ended; a begin is
            // required, so an empty one is replaced.
            if (begin.isEmpty())
                begin = "2024-01-01";
            params = HostFixture::SaveMessage(method.startsWith("Add") ? 0 : id, true,
                                              {{"jgid", distributors[rng.bounded(distributors.size())]},
                                               {"jxlx", QString::number(1 + rng.bounded(2))},
                                               {"begin", begin},
                                               {"end", dates[rng.bounded(dates.size())]},
                                               {"nll", QString::number(1 + rng.bounded(99))}});
        } else if (method == "Del_SUBINTR_Item") {
            params = HostFixture::Key("Params", id, 5, 1);
        } else if (method == "View_SUBINTR_Item") {
            params = QString("<Params ID=\"%1\" ztbh=\"5\" verify=\"1\" Action=\"Edit\"/>").arg(id);
        } else if (method == "Get_SUBINTR_List") {
            params = "<param ztbh=\"5\" date=\"20240101\" verify=\"1\"/>";
        } else {
            params = HostFixture::Key("Params", id, 5);
        }
        // About one message in twenty is cut short at a random place. bounded(n) gives 0 to n - 1,
        // so at least one character is lost, and the text is never empty here, which bounded
        // needs.
        if (rng.bounded(20) == 0)
            params.truncate(rng.bounded(int(params.size())));
        const Reply r = f.Call(user, method, params);
        QVERIFY2(r.ok() || !r.error.isEmpty(), qPrintable(method));
        // Viewing and listing change nothing and write no history, so they must be left out of the
        // count that is compared with the history below.
        if (r.ok() && !method.startsWith("View") && !method.startsWith("Get"))
            ++accepted;
    }
    HostDatabase& db = f.Service().Database();
    // One entry for each accepted change and none for a refused one, over the whole run.
    QCOMPARE(f.Count("history"), accepted);
    // Counts settings where state and pending version disagree: states 3 and 4 must have a pending
    // row and the others must not, and the l_xgbz of that row must equal the state. The left join
    // keeps settings without a pending row, whose p.l_id is NULL.
    QCOMPARE(db.Scalar("SELECT COUNT(*) FROM subintr s LEFT JOIN subintr_pending p ON p.l_id = s.l_id "
                       "WHERE (s.l_state IN (3, 4)) <> (p.l_id IS NOT NULL) OR (p.l_xgbz IS NOT NULL AND p.l_xgbz <> s.l_state)")
                 .toInt(), 0);
    // Puts the versions in force and the pending edits into one list and looks for two settings
    // that share a day. An open end counts as 9999-12-31, and dates written this way sort
    // correctly as text. a.l_id < b.l_id takes each pair once and leaves out a setting's own two
    // versions, which may overlap. Void settings and pending deletions are not added.
    QCOMPARE(db.Scalar("WITH v AS (SELECT l_id, vc_jgid, l_zhlx, vc_jxlx, d_ksrq, COALESCE(d_jsrq, '9999-12-31') e "
                       "FROM subintr WHERE l_state <> 5 UNION ALL SELECT l_id, vc_jgid, l_zhlx, vc_jxlx, d_ksrq, "
                       "COALESCE(d_jsrq, '9999-12-31') FROM subintr_pending WHERE l_xgbz = 3) "
                       "SELECT COUNT(*) FROM v a JOIN v b ON a.l_id < b.l_id AND a.vc_jgid = b.vc_jgid AND "
                       "a.l_zhlx = b.l_zhlx AND a.vc_jxlx = b.vc_jxlx AND a.d_ksrq <= b.e AND b.d_ksrq <= a.e")
                 .toInt(), 0);
    // Without a minimum the checks above would also pass if nearly every message had been refused.
    QVERIFY2(accepted > 20, "the random messages must exercise the workflow");
    qInfo("%d of 600 random messages changed something; %d settings remain", accepted, f.Count("subintr"));
}

void tst_HostService::referenceAnswers()
{
    HostFixture f(2);
    // Gives a null pointer when the message is refused, so the QVERIFY after each call stops the
    // test; the warning puts the reason into the log.
    auto rows = [&](const QString& method, const QString& params) {
        const Reply r = f.Call(kMaker, method, params);
        if (!r.ok())
            qWarning("%s: %s", qPrintable(method), qPrintable(r.error));
        return r.ok() ? HostFixture::Rows(r.result) : nullptr;
    };
    auto texts = [](const RecordsetPtr& rs, const char* name) {
        QStringList out;
        for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext())
            out << rs->Value(QString::fromLatin1(name)).ToString();
        return out;
    };

    // The subject query keeps its blanks around "="; leaf subjects only, both sides.
    RecordsetPtr rs = rows("Account_KMList_Leaf", "<param FundID=\"5\" YWLB = \"2005\"/>");
    QVERIFY(rs);
    QCOMPARE(texts(rs, "vc_code"), QStringList({"1221.03", "6011.02"}));
    QCOMPARE(texts(rs, "l_jdfx"), QStringList({"1", "2"}));
    QCOMPARE(texts(rs, "vc_name"), QStringList({"应收利息_申购款", "利息收入_申购款"}));

    rs = rows("Get_TAXss_List", "");
    QVERIFY(rs);
    QCOMPARE(texts(rs, "vc_jgdm"), QStringList({"D1", "D2", "D3"}));
    // D3 is the direct-sales distributor, which the tests for account type 2 depend on.
    QCOMPARE(texts(rs, "vc_jgmc").last(), QString("直销中心"));

    rs = rows("GetGLZT_MOM_List", "<Param FundID=\"\"/>");
    QVERIFY(rs);
    QCOMPARE(texts(rs, "l_id"), QStringList({"5"})); // the maker sees book 5 only
    QCOMPARE(texts(rs, "vc_name"), QStringList({"基金五号"}));

    rs = rows("GetZTMC_List_Trade", "<param ZTBH=\"5\"/>");
    QVERIFY(rs);
    QCOMPARE(texts(rs, "vc_name"), QStringList({"基金五号"}));

    rs = rows("Get_Account_SysParam", "<Param FundID=\"0\" Param=\"JCSZ_SUBINTSZSFFH\" Default=\"3\" Desc=\"\"/>");
    QVERIFY(rs);
    // The value is the mode the fixture was created with, so the parameter message and the
    // workflow read the same setting.
    QCOMPARE(texts(rs, "vc_value"), QStringList({"2"}));
    rs = rows("Get_Account_SysParam", "<Param FundID=\"0\" Param=\"NO_SUCH\" Default=\"x\" Desc=\"\"/>");
    QVERIFY(rs);
    // An unknown parameter gives an answer without rows; the default sent along is not returned as
    // if it were stored.
    QCOMPARE(rs->RecordCount(), 0);

    rs = rows("Get_Dictionary", "<Param Name=\"用户列表\"/>");
    QVERIFY(rs);
    QCOMPARE(texts(rs, "vc_code"), QStringList({"1", "2", "3", "4"}));
    QCOMPARE(texts(rs, "vc_name").first(), QString("制单员"));
    rs = rows("Get_Dictionary", "<Param Name=\"用户账套\"/>");
    QVERIFY(rs);
    QCOMPARE(texts(rs, "vc_code"), QStringList({"5"}));
    // Book 6 has no rights entry of the maker: no list names it.
    rs = rows("Get_Dictionary", "<Param Name=\"管理账套\"/>");
    QVERIFY(rs);
    QCOMPARE(texts(rs, "vc_code"), QStringList({"5"}));
    f.Service().SetCurrentUser(kSupervisor);
    QString all, error;
    // Calls the service directly as the supervisor set above. A code of 0 or more means success,
    // and the answer now holds both books, so the list follows the rights of the current operator.
    QVERIFY(f.Service().BusinessMethod("Get_Dictionary", "<Param Name=\"管理账套\"/>", all, error, true) >= 0);
    QCOMPARE(texts(HostFixture::Rows(all), "vc_code"), QStringList({"5", "6"}));
    const Reply unknown = f.Call(kMaker, "Get_Dictionary", "<Param Name=\"没有的字典\"/>");
    QVERIFY(!unknown.ok());
    QVERIFY(unknown.error.contains("字典“没有的字典”不存在"));

    rs = rows("Get_DatabaseDate", "<Param/>");
    QVERIFY(rs);
    QCOMPARE(rs->RecordCount(), 1);
    rs->MoveFirst();
    const double now = AnswerTable::ToDateTime(QDateTime::currentDateTime());
    // Times are fractions of a day, so 1.0 / 24 allows one hour between the service's clock and
    // the test's.
    QVERIFY(qAbs(rs->Value("d_date").ToDateTime() - now) < 1.0 / 24);
}

void tst_HostService::logInChecksSaltedHash()
{
    HostFixture f(2);
    HostDatabase& db = f.Service().Database();
    QString why;
    QVERIFY(!f.Service().LogIn(1, "wrong", &why));
    QCOMPARE(why, QString("操作员不存在、已停用或密码不正确"));
    // Operator 2 has no password yet. An empty input must not count as matching a missing
    // password.
    QVERIFY(!f.Service().LogIn(2, "")); // no password set: nobody gets in
    QVERIFY(!f.Service().LogIn(42, "secret-1", &why));
    QCOMPARE(why, QString("操作员不存在、已停用或密码不正确")); // unknown reads like wrong
    QVERIFY(f.Service().LogIn(1, "secret-1"));
    // A successful log-in also makes the operator the current user; the failed tries above did not
    // get that far.
    QCOMPARE(f.Service().CurrentUserID(), 1);

    // Argon2id with its own salt: the same password gives another hash for another operator.
    f.Service().Operators().SetPassword(2, "secret-1");
    QSqlQuery q = db.Run("SELECT vc_hash FROM operators WHERE l_id IN (1, 2)");
    QStringList hashes;
    while (q.next())
        hashes << q.value(0).toString();
    q.finish();
    QCOMPARE(hashes.size(), 2);
    QVERIFY(hashes[0] != hashes[1]);
    for (const QString& h : hashes) {
        // The prefix gives the parameters of the hash: Argon2id, version 19, 65536 KiB of memory,
        // 3 passes and 1 lane. Changing them in the service means changing the text here.
        QVERIFY2(h.startsWith("$argon2id$v=19$m=65536,t=3,p=1$"), qPrintable(h));
        QVERIFY(!h.contains("secret"));
    }

    // Every attempt is recorded, the failures with their operator.
    QCOMPARE(db.Scalar("SELECT COUNT(*) FROM login_attempts").toInt(), 4);
    // The three failures are the wrong password of 1, the empty one of 2 and the unknown operator
    // 42, who is recorded although he does not exist. The fourth attempt is the success.
    QCOMPARE(db.Scalar("SELECT COUNT(*) FROM login_attempts WHERE l_success = 0 AND l_operator IN (1, 2, 42)").toInt(), 3);

    bool refused = false;
    // An unknown operator cannot be made the current user either, and this call reports it by
    // throwing, unlike LogIn, which returns false.
    try {
        f.Service().SetCurrentUser(42);
    } catch (const BusinessError&) {
        refused = true;
    }
    QVERIFY(refused);
}

void tst_HostService::firstReleaseHashIsUpgraded()
{
    // A database of the first release keeps salted SHA-256: the operator still logs in, and
    // from then on his password is stored as Argon2id.
    HostFixture f(2);
    HostDatabase& db = f.Service().Database();
    // Puts the row into the old form, with the salt in its own column and a SHA-256 hash made from
    // password and salt.
    db.Run("UPDATE operators SET vc_salt = 'abc', vc_hash = ? WHERE l_id = 3", {PasswordHash::LegacySha256("old-pass-3", "abc")});
    QVERIFY(!f.Service().LogIn(3, "old-pass-4"));
    // A failed try must leave the old salt and hash in place; replacing them here would lock the
    // operator out or store the wrong password.
    QCOMPARE(db.Scalar("SELECT vc_salt FROM operators WHERE l_id = 3").toString(), QString("abc"));
    QVERIFY(f.Service().LogIn(3, "old-pass-3"));
    // The salt column is emptied because an Argon2id text carries its own salt. A filled column
    // next to the new hash would belong to the old form.
    QVERIFY(db.Scalar("SELECT vc_salt FROM operators WHERE l_id = 3").isNull());
    QVERIFY(db.Scalar("SELECT vc_hash FROM operators WHERE l_id = 3").toString().startsWith("$argon2id$"));
    // Now checked against the new hash: the right password still works and the wrong one still
    // fails after the change.
    QVERIFY(f.Service().LogIn(3, "old-pass-3"));
    QVERIFY(!f.Service().LogIn(3, "old-pass-4"));
}

void tst_HostService::repeatedFailuresMakeTheNextTryWait()
{
    HostFixture f(2);
    QDateTime now = QDateTime(QDate(2024, 5, 6), QTime(9, 0), QTimeZone::utc());
    // The clock reads the variable now by reference, so moving it forward below moves the time the
    // service sees and the test does not have to wait.
    f.Service().Operators().SetClock([&] { return now; });
    QString why;
    // Four failures in a row bring no wait; the fifth is the first to do so.
    for (int i = 1; i <= 4; ++i) {
        QVERIFY(!f.Service().LogIn(1, "guess", &why));
        QCOMPARE(why, QString("操作员不存在、已停用或密码不正确"));
    }
    QVERIFY(!f.Service().LogIn(1, "guess", &why));
    QVERIFY2(why.contains("已连续 5 次失败，请在 30 秒后再试"), qPrintable(why));
    // During the wait even the right password is not checked.
    now = now.addSecs(20);
    QVERIFY(!f.Service().LogIn(1, "secret-1", &why));
    // 20 of the 30 seconds have passed, so 10 are left.
    QCOMPARE(why, QString("连续 5 次登录失败，请在 10 秒后再试"));
    now = now.addSecs(11);
    // 31 seconds after the fifth failure the password is checked again. This counts as failure
    // six, not seven, so the try during the wait was not added to the count. The wait doubles from
    // 30 to 60 seconds and then to 120.
    QVERIFY(!f.Service().LogIn(1, "guess", &why));
    QVERIFY2(why.contains("已连续 6 次失败，请在 60 秒后再试"), qPrintable(why));
    now = now.addSecs(61);
    QVERIFY(!f.Service().LogIn(1, "guess", &why));
    QVERIFY(why.contains("请在 120 秒后再试"));
    // Other operators are not held up; a success after the wait starts the count afresh.
    f.Service().Operators().SetPassword(2, "secret-2");
    QVERIFY(f.Service().LogIn(2, "secret-2"));
    now = now.addSecs(121);
    QVERIFY(f.Service().LogIn(1, "secret-1", &why));
    // One failure after a success gives the plain text without a wait. Had the old count gone on,
    // this would have been the eighth failure.
    QVERIFY(!f.Service().LogIn(1, "guess", &why));
    QCOMPARE(why, QString("操作员不存在、已停用或密码不正确"));
    // The doubling stops at one hour, so forty failures do not lead to an endless wait or an
    // overflow.
    QCOMPARE(OperatorDirectory::RetryDelaySeconds(40), 3600);
    // One row exactly: the right password tried 20 seconds into the first wait. The tries made
    // after a wait had run out are recorded as ordinary ones.
    QCOMPARE(f.Service().Database().Scalar("SELECT COUNT(*) FROM login_attempts WHERE l_operator = 1 AND vc_how LIKE '%等待期内%'").toInt(), 1);
}

void tst_HostService::hostServicesForLibraries()
{
    HostFixture f(2);
    f.Service().SetCurrentUser(kMaker);
    // The list follows the rights of the current operator: one book for the maker, two for the
    // supervisor.
    const QList<HostBook> books = f.Service().Books(1);
    QCOMPARE(books.size(), 1);
    QCOMPARE(books[0].number, 5);
    QCOMPARE(books[0].name, QString("基金五号"));
    QCOMPARE(books[0].grant, 3);
    f.Service().SetCurrentUser(kSupervisor);
    QCOMPARE(f.Service().Books(1).size(), 2);
    QWidget window;
    // The grant is looked up by the class name of the window, so a plain QWidget, which has no
    // entry, gets 0, and so does a null pointer below.
    QCOMPARE(f.Service().FormGrant(&window), 0); // QWidget: no entry
    QDialog dialog; // its class name is the supervisor's rights entry
    QCOMPARE(f.Service().FormGrant(&dialog), 7);
    QCOMPARE(f.Service().FormGrant(nullptr), 0);

    // Before anyone logs in every message is refused.
    const TestDatabase other;
    HostService fresh(other.Location(), false);
    QString result, error;
    // A refusal is a negative code with the reason in the error text, here before any operator has
    // been set.
    QVERIFY(fresh.BusinessMethod("Get_TAXss_List", "", result, error, false) < 0);
    QCOMPARE(error, QString("尚未登录操作员"));
}

void tst_HostService::schemaAndDemoData()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("demo/kvhost.sqlite"); // the folder is created too
    {
        // The block ends the first service and closes its database before the second opens the
        // same path. The later checks read what was really stored.
        HostService demo(path);
        HostDatabase& db = demo.Database();
        QCOMPARE(db.SchemaVersion(), HostDatabase::LatestSchemaVersion());
        QCOMPARE(db.Scalar("PRAGMA journal_mode").toString(), QString("wal"));
        QCOMPARE(db.Scalar("PRAGMA foreign_keys").toInt(), 1);
        QCOMPARE(db.Scalar("SELECT COUNT(*) FROM books").toInt(), 3);
        QCOMPARE(db.Scalar("SELECT COUNT(*) FROM operators").toInt(), 5);
        QCOMPARE(db.Scalar("SELECT COUNT(*) FROM operators WHERE l_admin = 1").toInt(), 1);
        QCOMPARE(db.Scalar("PRAGMA application_id").toInt(), HostDatabase::ApplicationId);
        QCOMPARE(db.Scalar("SELECT COUNT(*) FROM subintr").toInt(), 12);
        // The demo settings cover all six states, 0 to 5, so each can be seen in the program
        // without preparing it.
        QCOMPARE(db.Scalar("SELECT COUNT(DISTINCT l_state) FROM subintr").toInt(), 6);
        QVERIFY(db.Scalar("SELECT 1 FROM distributors WHERE vc_jgmc LIKE '%直销%'").isValid());
        QCOMPARE(demo.Settings().VerifyMode(), 2);
        QVERIFY(demo.LogIn(2, DemoPassword()));
        // The demo settings obey the service's own rules: the checker verifies a pending one.
        QVERIFY(demo.Operators().BookGrant(2, 1) == 4);
        QString result, error;
        QVERIFY2(demo.BusinessMethod("Get_SUBINTR_List", "<param ztbh=\"1\" date=\"20240101\" verify=\"1\"/>",
                                     result, error, true) >= 0, qPrintable(error));
        RecordsetPtr rs = HostFixture::Rows(result);
        QVERIFY(rs && rs->RecordCount() >= 5);
        // A marker for the second start: it must still be there, and it must be the only row, for
        // the count of 1 below to hold.
        demo.Database().Run("INSERT INTO dictionary_items VALUES ('x', 1, 'a', 'b')");
    }
    {
        // A second start neither migrates again nor re-seeds.
        HostService again(path);
        // Still 12 settings: a second round of demo data would have raised the number.
        QCOMPARE(again.Database().Scalar("SELECT COUNT(*) FROM subintr").toInt(), 12);
        QCOMPARE(again.Database().Scalar("SELECT COUNT(*) FROM dictionary_items").toInt(), 1);
        // Pretends that a newer program has upgraded the database. Opening it must then fail,
        // since this program cannot know what such a version changed.
        again.Database().Run("PRAGMA user_version = 99");
    }
    bool refused = false;
    try {
        HostService newer(path);
    } catch (const BusinessError& e) {
        refused = e.Message().contains("高于本程序支持的版本");
    }
    QVERIFY(refused);
}

void tst_HostService::verificationByProxyIsRefused()
{
    // Operator 1 re-saves operator 3's pending change unchanged, making himself its last
    // modifier; operator 3 must still not verify his own values.
    HostFixture f(2);
    const int id = f.AddSetting(kSupervisor);
    QVERIFY(f.Call(kChecker, "Verify_SUBINTR_Item", HostFixture::Key("Params", id, 5)).ok());
    QVERIFY(f.Call(kSupervisor, "Edit_SUBINTR_Item", HostFixture::SaveMessage(id, true, {{"nll", "9.5"}})).ok());
    QVERIFY(f.Call(kMaker, "Edit_SUBINTR_Item", HostFixture::SaveMessage(id, true, {{"nll", "9.5"}})).ok());
    // Both edits to 9.5 have been saved, so the maker is the last modifier and the supervisor an
    // earlier one. A check of the last modifier alone would let the supervisor through.
    const QString before = snapshot(f);
    Reply r = f.Call(kSupervisor, "Verify_SUBINTR_Item", HostFixture::Key("Params", id, 5));
    QVERIFY(!r.ok());
    QVERIFY2(r.error.contains("您修改过该设置待复核的内容，不能复核"), qPrintable(r.error));
    QCOMPARE(snapshot(f), before);
    // The checker changed nothing in this setting, so the same pending version goes through for
    // him. The failed try of the supervisor did no harm to it.
    QVERIFY(f.Call(kChecker, "Verify_SUBINTR_Item", HostFixture::Key("Params", id, 5)).ok());
    QCOMPARE(inForceRate(f, id), 9.5);

    // Once in force the makers are forgotten: the next change, by operator 1 alone, may be
    // verified by operator 3. A withdrawn change forgets its makers too.
    QVERIFY(f.Call(kSupervisor, "Edit_SUBINTR_Item", HostFixture::SaveMessage(id, true, {{"nll", "3"}})).ok());
    QVERIFY(f.Call(kSupervisor, "Undo_SUBINTR_Item", HostFixture::Key("Params", id, 5)).ok());
    QVERIFY(f.Call(kMaker, "Edit_SUBINTR_Item", HostFixture::SaveMessage(id, true, {{"nll", "4"}})).ok());
    r = f.Call(kSupervisor, "Verify_SUBINTR_Item", HostFixture::Key("Params", id, 5));
    QVERIFY2(r.ok(), qPrintable(r.error));
    QCOMPARE(inForceRate(f, id), 4.0);
    // Verifying and withdrawing both clear the list of editors. A row left behind would keep
    // someone from verifying a later change he had no part in.
    QCOMPARE(f.Count("subintr_editors"), 0);

    // Mode 1 lets anyone with the right verify.
    f.SetMode(1);
    QVERIFY(f.Call(kSupervisor, "Edit_SUBINTR_Item", HostFixture::SaveMessage(id, true, {{"nll", "5"}})).ok());
    QVERIFY(f.Call(kSupervisor, "Verify_SUBINTR_Item", HostFixture::Key("Params", id, 5)).ok());

    // A pending change whose makers were never recorded (made before the release that records
    // them, or seeded): whoever reworks it does not make its maker a checker.
    f.SetMode(2);
    // The first round uses a pending addition, the second a pending edit of a verified setting, as
    // the maker is stored in a different table for each.
    for (const bool modification : {false, true}) {
        // Different years keep the two rounds from overlapping, since both use distributor D1.
        const QString year = modification ? "2031" : "2030";
        QMap<QString, QString> values{{"jgid", "D1"}, {"begin", year + "-01-01"}, {"end", year + "-12-31"}};
        const int other = f.AddSetting(kSupervisor, values);
        QVERIFY(other > 0);
        values.insert("nll", "6");
        if (modification) {
            QVERIFY(f.Call(kChecker, "Verify_SUBINTR_Item", HostFixture::Key("Params", other, 5)).ok());
            QVERIFY(f.Call(kSupervisor, "Edit_SUBINTR_Item", HostFixture::SaveMessage(other, true, values)).ok());
        }
        // Removes the record of who edited, leaving just the maker stored with the version, as in
        // older or seeded data.
        f.Service().Database().Run("DELETE FROM subintr_editors WHERE l_id = ?", {other});
        // Saving makes operator 1 the last modifier. Before the stored maker is overwritten he has
        // to be added to the editors, or the supervisor would no longer be known as someone who
        // made this change.
        const Reply resaved = f.Call(kMaker, "Edit_SUBINTR_Item", HostFixture::SaveMessage(other, true, values));
        QVERIFY2(resaved.ok(), qPrintable(resaved.error));
        const QString unchanged = snapshot(f);
        r = f.Call(kSupervisor, "Verify_SUBINTR_Item", HostFixture::Key("Params", other, 5));
        QVERIFY2(r.error.contains("您修改过该设置待复核的内容，不能复核"), qPrintable(r.error));
        QCOMPARE(snapshot(f), unchanged);
    }
}

void tst_HostService::versionsInAnswers()
{
    HostFixture f(2);
    const int id = settingInState(f, StateModified);
    QVERIFY(id > 0);
    // Added (1), verified (2), modified: the pending version is 3, the row in force keeps 2.
    RecordsetPtr rs = f.View(kChecker, id, true);
    QVERIFY(rs);
    QCOMPARE(rs->RecordCount(), 2);
    rs->MoveFirst();
    QCOMPARE(field(rs, "l_xgbz").ToInt(), 3);
    QCOMPARE(field(rs, "L_VERSION").Type(), VarType::Integer);
    QCOMPARE(field(rs, "L_VERSION").ToInt(), 3);
    rs->MoveNext();
    QCOMPARE(field(rs, "l_xgbz").ToInt(), 1);
    QCOMPARE(field(rs, "L_VERSION").ToInt(), 2);

    const int added = settingInState(f, StateAdded, {{"jgid", "D1"}});
    rs = f.List(kChecker, 5, "20240101", true);
    QVERIFY(rs);
    QCOMPARE(rs->RecordCount(), 2);
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) {
        QCOMPARE(field(rs, "L_VERSION").Type(), VarType::Integer);
        // The list shows the version a message has to name: 1 for the fresh addition and 3 for the
        // modified setting, whose row in force has 2.
        QCOMPARE(field(rs, "L_VERSION").ToInt(), field(rs, "L_ID").ToInt() == added ? 1 : 3);
    }

    // Each change raises it; the version shown is the one that is accepted.
    QVERIFY(f.Call(kMaker, "Edit_SUBINTR_Item", HostFixture::SaveMessage(id, true, {{"nll", "2.75"}}) .replace("/>", "version=\"3\" />")).ok());
    QCOMPARE(currentVersion(f, id), 4);
    // Verifying names version 4 and itself raises the number to 5, so a second message that still
    // names 4 would be refused.
    QVERIFY(f.Call(kChecker, "Verify_SUBINTR_Item", versioned(HostFixture::Key("Params", id, 5), 4)).ok());
    QCOMPARE(currentVersion(f, id), 5);
    // Without verification the answer is the row in force, which now holds the verified rate and
    // the raised version.
    rs = f.View(kChecker, id, false);
    QVERIFY(rs);
    rs->MoveFirst();
    QCOMPARE(field(rs, "L_VERSION").ToInt(), 5);
    QCOMPARE(field(rs, "EN_NLL").ToDouble(), 2.75);
}

void tst_HostService::staleVersionChangesNothing_data()
{
    // The start state, the message sent too late and its sender. The states are cast to int
    // because Qt Test compares the type of each value with the type declared for its column.
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("user");
    QTest::newRow("edit") << int(StateVerified) << "Edit_SUBINTR_Item" << kMaker;
    QTest::newRow("edit pending") << int(StateModified) << "Edit_SUBINTR_Item" << kMaker;
    QTest::newRow("verify") << int(StateModified) << "Verify_SUBINTR_Item" << kChecker;
    QTest::newRow("verify addition") << int(StateAdded) << "Verify_SUBINTR_Item" << kChecker;
    QTest::newRow("delete") << int(StateVerified) << "Del_SUBINTR_Item" << kMaker;
    QTest::newRow("undo") << int(StateDeleted) << "Undo_SUBINTR_Item" << kMaker;
}

void tst_HostService::staleVersionChangesNothing()
{
    // The checker saw 2.5 %; the maker then saved 99.99 %. Whatever the checker (or another
    // maker) sends naming the version he saw is refused.
    QFETCH(int, state);
    QFETCH(QString, method);
    QFETCH(int, user);
    HostFixture f(2);
    const int id = settingInState(f, state);
    QVERIFY(id > 0);
    // The version a window opened now would show. The changes below make it out of date.
    const int seen = currentVersion(f, id);
    // Another save raises the version in the first three states. A pending deletion cannot be
    // edited, so it is withdrawn and requested again: the state is the same as before, and only
    // the version tells that something happened.
    if (state == StateVerified || state == StateModified || state == StateAdded)
        QVERIFY(f.Call(kMaker, "Edit_SUBINTR_Item", HostFixture::SaveMessage(id, true, {{"nll", "99.99"}})).ok());
    else
        QVERIFY(f.Call(kMaker, "Undo_SUBINTR_Item", HostFixture::Key("Params", id, 5)).ok()
                && f.Call(kMaker, "Del_SUBINTR_Item", HostFixture::Key("Params", id, 5, 1)).ok());
    QVERIFY(currentVersion(f, id) > seen);

    // A save message gets version without a blank in front, because it already has one before its
    // closing "/>"; a key has none, so versioned() adds it. Deletions need the verify flag, and
    // the -1 for the other keys leaves it out.
    const QString message = method == "Edit_SUBINTR_Item"
        ? HostFixture::SaveMessage(id, true, {{"nll", "1.25"}}).replace("/>", QString("version=\"%1\" />").arg(seen))
        : versioned(HostFixture::Key("Params", id, 5, method == "Del_SUBINTR_Item" ? 1 : -1), seen);
    const QString before = snapshot(f);
    const Reply r = f.Call(user, method, message);
    QVERIFY(!r.ok());
    // The whole text is compared here, so an outdated version is refused with this one reason
    // whatever the message was.
    QCOMPARE(r.error, InterestSettings::StaleVersionText());
    QVERIFY(r.error.contains("已被其他操作员修改") && r.error.contains("重新打开"));
    QCOMPARE(snapshot(f), before);

    // The version he sees now goes through; a text that is no number is refused.
    const QString now = QString("version=\"%1\"").arg(currentVersion(f, id));
    // Swaps the outdated number for the current one and leaves the rest alone. For a pending edit
    // the refused message named 3 and this one names 4.
    QString fresh = QString(message).replace(QString("version=\"%1\"").arg(seen), now);
    if (method == "Del_SUBINTR_Item")
        fresh = versioned(HostFixture::Key("Params", id, 5, 1), currentVersion(f, id));
    // A version that cannot be read is an error of its own and must not be treated as if no
    // version had been sent.
    const Reply bad = f.Call(user, method, QString(fresh).replace(now, "version=\"x\""));
    QVERIFY(bad.error.contains("参数 version 的值“x”不是整数"));
    if (method == "Del_SUBINTR_Item" && state == StateVerified) {
        // The maker's edit made it a pending change: nothing to delete, but not stale either.
        const Reply r2 = f.Call(user, method, fresh);
        QVERIFY2(r2.error.contains("请先复核或撤回"), qPrintable(r2.error));
    } else {
        const Reply r2 = f.Call(user, method, fresh);
        QVERIFY2(r2.ok(), qPrintable(r2.error));
    }
}

void tst_HostService::versionsNeverRepeat()
{
    // Withdrawing a change must not bring back a version number a window may still show.
    HostFixture f(2);
    const int id = settingInState(f, StateModified); // pending version 3
    QCOMPARE(currentVersion(f, id), 3);
    QVERIFY(f.Call(kMaker, "Undo_SUBINTR_Item", HostFixture::Key("Params", id, 5)).ok());
    // Withdrawing gives the row in force version 4, not its old 2. Going back to 2 would let the
    // next edit become 3 again, and a window still showing the first edit as 3 could then verify
    // values its user never saw.
    QCOMPARE(currentVersion(f, id), 4);
    QVERIFY(f.Call(kMaker, "Edit_SUBINTR_Item", HostFixture::SaveMessage(id, true, {{"nll", "99.99"}})).ok());
    QCOMPARE(currentVersion(f, id), 5);
    // Names the withdrawn version 3 while 5 is pending. The refusal keeps 99.99 from coming into
    // force.
    const Reply r = f.Call(kChecker, "Verify_SUBINTR_Item", versioned(HostFixture::Key("Params", id, 5), 3));
    QCOMPARE(r.error, InterestSettings::StaleVersionText());
    QCOMPARE(inForceRate(f, id), 1.5);
}

void tst_HostService::unknownVerifyModeIsRefused_data()
{
    // Values close to a valid mode are included on purpose: a full-width digit and 2.0 both look
    // like 2 to a reader but are not accepted as one.
    QTest::addColumn<QString>("value");
    QTest::newRow("full-width 2") << "２";
    QTest::newRow("7") << "7";
    QTest::newRow("0") << "0";
    QTest::newRow("empty") << "";
    QTest::newRow("2.0") << "2.0";
    QTest::newRow("word") << "on";
}

void tst_HostService::unknownVerifyModeIsRefused()
{
    // A mode the service does not know must not read as "no verification".
    QFETCH(QString, value);
    HostFixture f(2);
    // Built while the mode is still valid, since no change is accepted once the parameter is
    // spoiled.
    const int pending = settingInState(f, StateModified);
    QVERIFY(pending > 0);
    f.Service().Database().Run("UPDATE sys_params SET vc_value = ? WHERE vc_param = 'JCSZ_SUBINTSZSFFH'", {value});
    const QString before = snapshot(f);
    // Messages with the flag on and with the flag off are both tried, so neither claim about
    // verification gets through when the mode is unknown.
    const QList<std::tuple<int, QString, QString>> calls{
        {kMaker, "Add_SUBINTR_Item", HostFixture::SaveMessage(0, false, {{"jgid", "D1"}})},
        {kMaker, "Add_SUBINTR_Item", HostFixture::SaveMessage(0, true, {{"jgid", "D1"}})},
        {kMaker, "Edit_SUBINTR_Item", HostFixture::SaveMessage(pending, false, {{"nll", "7"}})},
        {kChecker, "Verify_SUBINTR_Item", HostFixture::Key("Params", pending, 5)},
        {kMaker, "Undo_SUBINTR_Item", HostFixture::Key("Params", pending, 5)},
        {kMaker, "Del_SUBINTR_Item", HostFixture::Key("Params", pending, 5, 0)},
    };
    for (const auto& [user, method, params] : calls) {
        const Reply r = f.Call(user, method, params);
        QVERIFY2(!r.ok(), qPrintable(method));
        // The reason quotes the bad value along with the parameter, so whoever maintains it can
        // see what has to be corrected.
        QVERIFY2(r.error.contains(QString("JCSZ_SUBINTSZSFFH（TA申购款计息设置复核方式）的值“%1”无效").arg(value)),
                 qPrintable(r.error));
    }
    QCOMPARE(snapshot(f), before);
    // Once the mode is valid again the pending version can be verified, so the refused messages
    // did it no harm.
    f.SetMode(2);
    QVERIFY(f.Call(kChecker, "Verify_SUBINTR_Item", HostFixture::Key("Params", pending, 5)).ok());
}

void tst_HostService::operatorIdsCompareAsNumbers()
{
    // A maker stored as "03" is operator 3: he may not verify it in mode 2 and he may withdraw it.
    HostFixture f(2);
    const int id = f.AddSetting(kMaker);
    QVERIFY(id > 0);
    // A leading blank and a zero make the text differ from "3" while the number is the same. A
    // comparison as text would let the supervisor verify his own addition.
    f.Service().Database().Run("UPDATE subintr SET vc_llr = ' 03' WHERE l_id = ?", {id});
    // Without the recorded editors, the maker stored in the setting is what the decision rests on.
    f.Service().Database().Run("DELETE FROM subintr_editors");
    Reply r = f.Call(kSupervisor, "Verify_SUBINTR_Item", HostFixture::Key("Params", id, 5));
    QVERIFY2(r.error.contains("不能复核自己的修改"), qPrintable(r.error));
    r = f.Call(kMaker, "Undo_SUBINTR_Item", HostFixture::Key("Params", id, 5));
    // The reason shows "3" and the name of operator 3, so the stored text is turned into a number
    // before the operator is looked up.
    QVERIFY2(r.error.contains("（3 主管）"), qPrintable(r.error));
    r = f.Call(kSupervisor, "Undo_SUBINTR_Item", HostFixture::Key("Params", id, 5));
    QVERIFY2(r.ok(), qPrintable(r.error));
    QCOMPARE(f.State(id), -1);
    // Key and version attributes read as numbers too.
    const int other = f.AddSetting(kMaker, {{"jgid", "D1"}});
    // For setting 2 this sends id="02", ztbh="05" and version="01"; all three are read as numbers
    // and match.
    r = f.Call(kChecker, "Verify_SUBINTR_Item", QString("<Params id=\"0%1\" ztbh=\"05\" version=\"01\"/>").arg(other));
    QVERIFY2(r.ok(), qPrintable(r.error));
}

void tst_HostService::directSalesAccountOnlyForDirectSales()
{
    HostFixture f(2);
    const QString add = "Add_SUBINTR_Item";
    for (const QString& jgid : {QString("D1"), QString("ALL")}) {
        // The window's name for the distributor does not count, the service's does.
        const Reply r = f.Call(kMaker, add, HostFixture::SaveMessage(0, true, {{"jgid", jgid}, {"zhlx", "2"}, {"JGMC", "直销"}}));
        QVERIFY(!r.ok());
        QVERIFY2(r.error.contains("不是直销机构，账户类型只能是总清算账户"), qPrintable(r.error));
    }
    QCOMPARE(f.Count("subintr"), 0);
    // D3 is accepted with the same account type that was just refused for D1 and ALL, so the
    // distributor makes the difference.
    const int direct = f.AddSetting(kMaker, {{"jgid", "D3"}, {"zhlx", "2"}});
    QVERIFY(direct > 0);
    // An edit cannot move a direct-sales account to another distributor.
    const Reply r = f.Call(kMaker, "Edit_SUBINTR_Item", HostFixture::SaveMessage(direct, true, {{"jgid", "D2"}, {"zhlx", "2"}}));
    QVERIFY(r.error.contains("“乙证券”不是直销机构"));
}

void tst_HostService::storedNamesAreTheServicesOwn()
{
    HostFixture f(2);
    // The message carries false names for the distributor, the book and the interest type. Codes
    // decide, and the service looks up the names for them itself.
    const int id = f.AddSetting(kMaker, {{"jgid", "D1"}, {"JGMC", "伪造的银行"}, {"VC_ZTMC", "别的账套"}, {"JXLXMC", "赎回"}});
    QVERIFY(id > 0);
    HostDatabase& db = f.Service().Database();
    QCOMPARE(db.Scalar("SELECT vc_jgmc FROM subintr WHERE l_id = ?", {id}).toString(), QString("甲银行"));
    QVERIFY(f.Call(kMaker, "Edit_SUBINTR_Item", HostFixture::SaveMessage(id, true, {{"jgid", "ALL"}, {"JGMC", "<假>"}})).ok());
    // An edit looks the name up again for the new code, so ALL gets its own name and not the one
    // sent or the one stored before.
    QCOMPARE(db.Scalar("SELECT vc_jgmc FROM subintr WHERE l_id = ?", {id}).toString(), QString("通用配置"));
    QString history;
    for (QSqlQuery q = db.Run("SELECT vc_after FROM history"); q.next();)
        history += q.value(0).toString();
    // The history must hold the looked-up names too, or the false ones would stay in a record that
    // cannot be corrected later.
    QVERIFY(!history.contains("伪造") && !history.contains("<假>") && !history.contains("别的账套"));
    RecordsetPtr rs = f.List(kMaker, 5, "20240101", true);
    QVERIFY(rs);
    rs->MoveFirst();
    QCOMPARE(field(rs, "VC_JGMC").ToString(), QString("通用配置"));
}

void tst_HostService::invisibleReadsLikeMissing()
{
    // The maker has no rights entry for book 6: its settings and the book itself read exactly
    // like ones that do not exist, so that numbers cannot be probed.
    HostFixture f(2);
    const Reply added = f.Call(kSupervisor, "Add_SUBINTR_Item", HostFixture::SaveMessage(0, true, {{"ztbh", "6"}}));
    QVERIFY2(added.ok(), qPrintable(added.error));
    // The code of the reply is the id of the new setting. Adding 100 gives an id that does not
    // exist, as this is the one setting in the database.
    const int hidden = added.code;
    const int missing = hidden + 100;
    // Gives the same five messages for any id, so the ones for the hidden and the missing setting
    // differ in nothing but the number.
    auto withId = [](int id) {
        return QList<std::pair<QString, QString>>{
            {"View_SUBINTR_Item", QString("<Params ID=\"%1\" ztbh=\"6\" verify=\"1\" Action=\"View\"/>").arg(id)},
            {"Verify_SUBINTR_Item", HostFixture::Key("Params", id, 6)},
            {"Undo_SUBINTR_Item", HostFixture::Key("Params", id, 6)},
            {"Del_SUBINTR_Item", HostFixture::Key("Params", id, 6, 1)},
            {"Edit_SUBINTR_Item", HostFixture::SaveMessage(id, true, {{"ztbh", "6"}})}};
    };
    for (int user : {kMaker, kViewer})
        for (qsizetype i = 0; i < withId(0).size(); ++i) {
            const auto [method, params] = withId(hidden)[i];
            const Reply seen = f.Call(user, method, params);
            const Reply none = f.Call(user, method, withId(missing)[i].second);
            QVERIFY(!seen.ok() && !none.ok());
            // Each id is replaced by N, since a refusal may quote the id it was sent. What remains
            // has to be the same text, or the difference would tell which ids exist.
            QCOMPARE(QString(seen.error).replace(QString::number(hidden), "N"),
                     QString(none.error).replace(QString::number(missing), "N"));
        }
    // The viewer has a rights entry without bits for book 5: it is visible to him.
    const Reply viewer = f.Call(kViewer, "GetZTMC_List_Trade", "<param ZTBH=\"5\"/>");
    QVERIFY(viewer.ok());
    QVERIFY(f.Call(kMaker, "Get_Account_SysParam", "<Param FundID=\"5\" Param=\"JCSZ_SUBINTSZSFFH\"/>").ok());
    for (const char* method : {"GetZTMC_List_Trade", "Account_KMList_Leaf", "Get_SUBINTR_List", "Add_SUBINTR_Item",
                               "Get_Account_SysParam"}) {
        auto book = [&](int n) {
            const QString m = QString::fromLatin1(method);
            // The order of these tests matters: Get_Account_SysParam also begins with "Get_", so
            // it must be matched before the list message.
            const QString params = m.startsWith("GetZTMC") ? QString("<param ZTBH=\"%1\"/>").arg(n)
                : m.startsWith("Account") ? QString("<param FundID=\"%1\" YWLB = \"2005\"/>").arg(n)
                : m.startsWith("Get_Account") ? QString("<Param FundID=\"%1\" Param=\"JCSZ_SUBINTSZSFFH\"/>").arg(n)
                : m.startsWith("Get_") ? QString("<param ztbh=\"%1\" date=\"20240101\" verify=\"1\"/>").arg(n)
                                       : HostFixture::SaveMessage(0, true, {{"ztbh", QString::number(n)}});
            return f.Call(kMaker, m, params).error;
        };
        // Book 6 exists and book 99 does not; with the number masked the maker must get the same
        // words for both.
        QCOMPARE(book(6).replace("6", "N"), book(99).replace("99", "N"));
    }
}

void tst_HostService::listShowsWhatIsInForce()
{
    // In force from 2024-01-01 without end at 1.5 %; a pending change ends it on 2024-03-31 at
    // 2.5 %. On 2024-04-30 the version in force still applies and must be listed.
    HostFixture f(2);
    const int id = settingInState(f, StateVerified);
    QVERIFY(f.Call(kMaker, "Edit_SUBINTR_Item", HostFixture::SaveMessage(id, true, {{"end", "2024-03-31"}, {"nll", "2.5"}})).ok());
    RecordsetPtr rs = f.List(kChecker, 5, "20240430", true);
    QVERIFY(rs);
    QCOMPARE(rs->RecordCount(), 1);
    rs->MoveFirst();
    // On 30 April the pending version has ended, so the version in force is shown with its own
    // rate and open end. The state still says modified, so the user can see that a change is
    // waiting.
    QCOMPARE(field(rs, "EN_NLL").ToDouble(), 1.5);
    QVERIFY(field(rs, "D_JSRQ").IsNull());
    QCOMPARE(field(rs, "state").ToInt(), int(StateModified));
    QCOMPARE(field(rs, "VC_LLR").ToString(), QString("1"));
    // Where the pending version covers the date it is the one shown.
    rs = f.List(kChecker, 5, "20240301", true);
    QVERIFY(rs);
    rs->MoveFirst();
    // 1 March lies in both periods, and the pending version is then the one shown.
    QCOMPARE(field(rs, "EN_NLL").ToDouble(), 2.5);
    // A pending change that starts later gives way to the version in force on the date too.
    QVERIFY(f.Call(kMaker, "Edit_SUBINTR_Item", HostFixture::SaveMessage(id, true, {{"begin", "2025-01-01"}, {"nll", "3.5"}})).ok());
    // This edit replaces the earlier pending one: 3.5 % from 1 January 2025 without end. In June
    // 2024 it has not begun, so 1.5 is listed, and in June 2025 it is listed with 3.5.
    rs = f.List(kChecker, 5, "20240601", true);
    rs->MoveFirst();
    QCOMPARE(field(rs, "EN_NLL").ToDouble(), 1.5);
    rs = f.List(kChecker, 5, "20250601", true);
    rs->MoveFirst();
    QCOMPARE(field(rs, "EN_NLL").ToDouble(), 3.5);
}

void tst_HostService::overlapCheckStaysInItsBook()
{
    // The same distributor and period pending in book 6 does not block book 5; a pending
    // version in book 5 does, also one that only reaches into the new period from before it.
    HostFixture f(2);
    const Reply six = f.Call(kSupervisor, "Add_SUBINTR_Item", HostFixture::SaveMessage(0, true, {{"ztbh", "6"}, {"jgid", "D1"}}));
    QVERIFY2(six.ok(), qPrintable(six.error));
    QVERIFY(f.Call(kChecker, "Verify_SUBINTR_Item", HostFixture::Key("Params", six.code, 6)).ok());
    QVERIFY(f.Call(kSupervisor, "Edit_SUBINTR_Item", HostFixture::SaveMessage(six.code, true, {{"ztbh", "6"}, {"jgid", "D1"}, {"begin", "2023-01-01"}})).ok());
    // The book 6 setting for D1 covers this same period, in force and pending, and must not get in
    // the way.
    const int five = f.AddSetting(kMaker, {{"jgid", "D1"}, {"begin", "2024-01-01"}, {"end", "2024-06-30"}});
    QVERIFY(five > 0);
    QVERIFY(f.Call(kChecker, "Verify_SUBINTR_Item", HostFixture::Key("Params", five, 5)).ok());
    QVERIFY(f.Call(kMaker, "Edit_SUBINTR_Item", HostFixture::SaveMessage(five, true, {{"jgid", "D1"}, {"begin", "2024-01-01"}, {"end", "2024-12-31"}})).ok());
    QCOMPARE(f.Service().Database().Scalar("SELECT l_ztbh FROM subintr_pending WHERE l_id = ?", {five}).toInt(), 5);
    // The version in force ends on 30 June, so a start on 1 September would be free of it. The
    // pending version runs to 31 December and began before the new period, which is the case a
    // search by start date alone could miss.
    const Reply into = f.Call(kMaker, "Add_SUBINTR_Item", HostFixture::SaveMessage(0, true, {{"jgid", "D1"}, {"begin", "2024-09-01"}, {"end", "2025-03-31"}}));
    QVERIFY2(into.error.contains(QString("与已有设置（编号 %1，修改）的期间重叠").arg(five)), qPrintable(into.error));
    // Starts the day after the pending version ends, so the two only touch and it is accepted.
    QVERIFY(f.AddSetting(kMaker, {{"jgid", "D1"}, {"begin", "2025-01-01"}}) > 0);
    // A pending version of another book than its setting's is refused by the database itself.
    const int other = f.AddSetting(kMaker, {{"jgid", "D2"}});
    bool refused = false;
    try {
        // Written directly to the table, past the service, to show that the rule holds there too:
        // the setting belongs to book 5 and the row claims book 6.
        f.Service().Database().Run("INSERT INTO subintr_pending (l_id, l_ztbh, l_xgbz, d_ksrq, vc_jgid, vc_jxlx, l_zhlx, "
                                   "l_jxts, l_njxts, en_nll, vc_jfkm, vc_dfkm, vc_llr, d_llsj) "
                                   "SELECT l_id, 6, 4, d_ksrq, vc_jgid, vc_jxlx, l_zhlx, 1, 360, 1, 'a', 'b', '1', 'x' "
                                   "FROM subintr WHERE l_id = ?", {other});
    } catch (const BusinessError& e) {
        refused = e.Message().contains("belongs to the book of its setting");
    }
    QVERIFY(refused);
    // Both look-ups of the check are index searches, not scans of the book (the plan as
    // SQLite reports it).
    if (f.Service().Database().Backend() != SqlBackend::Sqlite)
        return;
    for (const char* table : {"subintr s", "subintr_pending p"}) {
        // The last letter of each entry is its alias, s or p, which the query below uses to
        // qualify its columns.
        const QString alias = QString::fromLatin1(table).right(1);
        // Asks for the plan of one look-up: same book, distributor, account type and interest
        // type, with the latest start before the given day.
        QSqlQuery plan = f.Service().Database().Run(
            QString("EXPLAIN QUERY PLAN SELECT 1 FROM %1 WHERE %2.l_ztbh = 5 AND %2.vc_jgid = 'D1' AND %2.l_zhlx = 1 "
                    "AND %2.vc_jxlx = '1' AND %2.d_ksrq < '2024-01-01' ORDER BY %2.d_ksrq DESC LIMIT 1")
                .arg(QString::fromLatin1(table), alias));
        QString text;
        // Column 3 of SQLite's plan is the text describing the step.
        while (plan.next())
            text += plan.value(3).toString();
        // "d_ksrq<?" shows that the start date also narrows the search within the index. With the
        // index used for the equal columns alone, every period of the distributor would still be
        // read.
        QVERIFY2(text.contains("INDEX ") && text.contains("_period") && text.contains("d_ksrq<?"), qPrintable(text));
    }
}

void tst_HostService::disabledOperatorActsNoFurther()
{
    // Disabled by an administrator while his window is open: nothing more goes through for
    // him, not a change and not a read of the reference lists, and he is told why.
    HostFixture f(2);
    const int id = f.AddSetting(kMaker);
    // Set before he is disabled, as for a window that is already open. The messages then go
    // straight to the service, so he is still the current operator and no new log-in decides the
    // outcome.
    f.Service().SetCurrentUser(kMaker);
    f.Service().Database().Run("UPDATE operators SET l_active = 0 WHERE l_id = ?", {kMaker});
    const QString before = snapshot(f);
    // The addition starts in 2030 and so overlaps the open-ended setting for ALL, yet the reason
    // must be the disabled operator: that check comes before the content is looked at.
    const QList<std::pair<QString, QString>> messages{
        {"Undo_SUBINTR_Item", HostFixture::Key("Params", id, 5)},
        {"Add_SUBINTR_Item", HostFixture::SaveMessage(0, true, {{"begin", "2030-01-01"}})},
        {"Get_TAXss_List", ""},
        {"Get_DatabaseDate", ""},
        {"Get_Account_SysParam", "<Param FundID=\"0\" Param=\"JCSZ_SUBINTSZSFFH\"/>"}};
    for (const auto& [method, params] : messages) {
        QString result, error;
        QCOMPARE(f.Service().BusinessMethod(method, params, result, error, true), -1);
        QCOMPARE(error, QString("操作员 1 已被停用，不能再办理业务；请联系系统管理员"));
        QVERIFY(result.isEmpty());
    }
    QCOMPARE(snapshot(f), before);
    // The withdrawal was the first message and would have removed the setting, so finding it still
    // in state added confirms that it did nothing.
    QCOMPARE(f.State(id), int(StateAdded));
}

// The generated moc code is included below because the Q_OBJECT class is defined in this source
// and not in a header; without it the link would fail for lack of the class's meta-object.
KV_TEST_MAIN(tst_HostService)
#include "tst_hostservice.moc"
