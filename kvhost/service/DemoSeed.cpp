/*
 * Fills a new database with linked demo rows, written through HostDatabase::Run from small
 * constant tables. The order matters: the settings loop at the end reads distributor names back
 * from the table filled near the start. Book numbers, operator numbers and distributor codes link
 * the tables, so a changed key must be changed wherever it is used. DemoPassword supplies the text
 * behind the one hash stored for the operators.
 */
#include "DemoSeed.h"

#include <QDateTime>

#include "HostDatabase.h"
#include "PasswordHash.h"

// An unset variable and one set to an empty text both read as empty, so both give the built-in
// password. SeedDemoData stores just the hash; changing the variable later does not touch
// operators already written.
QString DemoPassword()
{
    const QString fromEnv = qEnvironmentVariable("KVHOST_DEMO_PASSWORD");
    return fromEnv.isEmpty() ? QStringLiteral("demo1234") : fromEnv;
}

namespace {

// One row of subintr and, in states 3 and 4, the pending version that goes with it. The state
// decides whether that second row is written, not pendingNll.
struct DemoSetting {
    int book;
    int state;
    const char* begin;
    const char* end; // nullptr: open-ended
    const char* jgid;
    int zhlx;
    const char* jxlx;
    double nll;
    // In states 3 and 4 this is the maker of the pending version; the verified row then gets a
    // different one.
    int maker;
    int checker;     // 0: not verified yet
    double pendingNll; // > 0: a pending modification with this rate; state 4: deletion request
};

} // namespace

void SeedDemoData(HostDatabase& db)
{
    const struct { int id; const char* name; const char* type; } books[] = {
        {1, "示范管理账套一", "管理账套"},
        {2, "示范管理账套二", "管理账套"},
        {3, "示范基金账套三", "基金账套"},
    };
    for (const auto& b : books)
        db.Run("INSERT INTO books (l_id, vc_name, vc_type) VALUES (?, ?, ?)",
               {b.id, QString::fromUtf8(b.name), QString::fromUtf8(b.type)});

    const char* const distributors[][2] = {
        {"D001", "甲银行"}, {"D002", "乙证券"}, {"D003", "本公司直销中心"}, {"D004", "丙基金销售公司"}};
    for (const auto& d : distributors)
        db.Run("INSERT INTO distributors (vc_jgdm, vc_jgmc) VALUES (?, ?)",
               {QString::fromUtf8(d[0]), QString::fromUtf8(d[1])});

    // The settings below name 1221.03 and 6011.02 as their two subjects, so both codes must stay
    // in this table as leaves.
    const struct { const char* code; const char* name; int side; int leaf; } subjects[] = {
        {"1002", "银行存款", 1, 0},
        {"1002.01", "银行存款_托管户", 1, 1},
        {"1221", "应收利息", 1, 0},
        {"1221.03", "应收利息_申购款利息", 1, 1},
        {"2241.05", "其他应付款_TA利息", 2, 1},
        {"6011", "利息收入", 2, 0},
        {"6011.02", "利息收入_申购款利息", 2, 1},
    };
    for (const auto& b : books)
        for (const auto& s : subjects)
            db.Run("INSERT INTO subjects (l_ztbh, vc_ywlb, vc_code, vc_name, l_jdfx, l_leaf) "
                   "VALUES (?, '2005', ?, ?, ?, ?)",
                   {b.id, QString::fromUtf8(s.code), QString::fromUtf8(s.name), s.side, s.leaf});

    // A maker (maintain, delete), a checker (verify), a supervisor (all), a viewer (none) and
    // an administrator who holds no rights on the books himself. The demo operators share one
    // password, so they share one hash: computed once, it keeps the first start quick.
    const struct { int id; const char* name; int grant; bool admin; } operators[] = {
        {1, "制单员甲", 3, false}, {2, "复核员乙", 4, false}, {3, "主管丙", 7, false},
        {4, "查询员丁", 0, false}, {5, "管理员戊", -1, true}};
    const QString hash = PasswordHash::Hash(DemoPassword());
    for (const auto& o : operators) {
        db.Run("INSERT INTO operators (l_id, vc_name, vc_hash, l_admin) VALUES (?, ?, ?, ?)",
               {o.id, QString::fromUtf8(o.name), hash, o.admin ? 1 : 0});
        // A grant of -1 leaves operator 5 without any rights rows, whereas operator 4 gets rows
        // that hold 0.
        if (o.grant < 0)
            continue;
        for (const auto& b : books)
            db.Run("INSERT INTO book_rights (l_operator, l_ztbh, l_grant) VALUES (?, ?, ?)",
                   {o.id, b.id, o.grant});
        db.Run("INSERT INTO form_rights (l_operator, vc_form, l_grant) VALUES (?, 'TFrmSUBINTRSet', ?)",
               {o.id, o.grant});
    }

    db.Run("INSERT INTO sys_params (l_fundid, vc_param, vc_value, vc_desc) VALUES (0, ?, '2', ?)",
           {QStringLiteral("JCSZ_SUBINTSZSFFH"), QStringLiteral("TA申购款计息设置复核方式")});

    const DemoSetting settings[] = {
        {1, 1, "2024-01-01", "2024-12-31", "ALL", 1, "1", 1.5, 1, 2, 0},
        {1, 1, "2024-01-01", nullptr, "ALL", 1, "2", 1.35, 1, 2, 0},
        {1, 2, "2025-01-01", nullptr, "D001", 1, "1", 1.2, 1, 0, 0},
        {1, 3, "2024-07-01", "2025-06-30", "D002", 1, "1", 1.1, 3, 2, 1.25},
        {1, 4, "2024-01-01", nullptr, "D003", 2, "1", 0.8, 1, 2, 0},
        {1, 5, "2023-01-01", "2023-12-31", "D004", 1, "2", 1.0, 1, 2, 0},
        {1, 0, "2025-01-01", nullptr, "ALL", 1, "1", 1.45, 3, 0, 0},
        {2, 1, "2024-01-01", nullptr, "ALL", 1, "1", 1.5, 1, 3, 0},
        {2, 2, "2024-03-01", nullptr, "D001", 1, "2", 1.3, 3, 0, 0},
        {2, 3, "2024-01-01", "2026-12-31", "D003", 2, "2", 0.9, 1, 3, 0.95},
        {3, 1, "2024-01-01", nullptr, "ALL", 1, "1", 1.6, 3, 2, 0},
        {3, 2, "2024-01-01", nullptr, "D002", 1, "1", 1.4, 1, 0, 0},
    };
    const QString when = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    for (const DemoSetting& s : settings) {
        const QString jgid = QString::fromUtf8(s.jgid);
        // ALL is not in the distributors table, so a lookup would find nothing; it gets a fixed
        // name instead.
        const QVariant name = jgid == "ALL"
            ? QVariant(QStringLiteral("通用配置"))
            : db.Scalar("SELECT vc_jgmc FROM distributors WHERE vc_jgdm = ?", {jgid});
        // An empty QVariant is bound as SQL NULL, which is how an open end is stored.
        const QVariant end = s.end ? QVariant(QString::fromUtf8(s.end)) : QVariant();
        const bool pendingChange = s.state == 3 || s.state == 4;
        // A pending change keeps the verified row's maker; the pending version names its own.
        const int rowMaker = pendingChange ? (s.maker == 1 ? 3 : 1) : s.maker;
        // Holds the verified rate even while a change is pending: the state 3 setting of book 1
        // gets 1.1, maker 1 and checker 2. A checker of 0 leaves both vc_fhr and d_fhsj NULL. The
        // query is kept because its insert id links the pending version.
        QSqlQuery q = db.Run(
            "INSERT INTO subintr (l_ztbh, l_state, d_ksrq, d_jsrq, vc_jgid, vc_jgmc, vc_jxlx, "
            "l_zhlx, l_jxts, l_njxts, en_nll, vc_jfkm, vc_dfkm, vc_llr, vc_fhr, d_llsj, d_fhsj) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1, 360, ?, '1221.03', '6011.02', ?, ?, ?, ?)",
            {s.book, s.state, QString::fromUtf8(s.begin), end, jgid, name,
             QString::fromUtf8(s.jxlx), s.zhlx, s.nll, QString::number(rowMaker),
             s.checker ? QVariant(QString::number(s.checker)) : QVariant(), when,
             s.checker ? QVariant(when) : QVariant()});
        // The pending version takes the l_id of the row just written and puts the state in l_xgbz.
        // State 3 brings the new rate, so 1.1 becomes 1.25 here; state 4 asks for deletion and
        // repeats 0.8.
        if (pendingChange)
            db.Run("INSERT INTO subintr_pending (l_id, l_ztbh, l_xgbz, d_ksrq, d_jsrq, vc_jgid, vc_jgmc, "
                   "vc_jxlx, l_zhlx, l_jxts, l_njxts, en_nll, vc_jfkm, vc_dfkm, vc_llr, d_llsj) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 1, 360, ?, '1221.03', '6011.02', ?, ?)",
                   {q.lastInsertId(), s.book, s.state, QString::fromUtf8(s.begin), end, jgid, name,
                    QString::fromUtf8(s.jxlx), s.zhlx, s.state == 3 ? s.pendingNll : s.nll,
                    QString::number(s.maker), when});
    }
}
