#include "InterestSettings.h"

#include <QDateTime>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <cmath>
#include <optional>

#include "BusinessError.h"
#include "HostDatabase.h"
#include "OperatorDirectory.h"
#include "ParamText.h"
#include "ReferenceData.h"

namespace {

const char* const kAllDistributors = "ALL";
const char* const kAllDistributorsName = "通用配置";
const char* const kOpenEnd = "9999-12-31"; // compares after every real end date

QString isoDate(const QDate& d) { return d.isValid() ? d.toString(Qt::ISODate) : QString(); }
QVariant dateValue(const QDate& d) { return d.isValid() ? QVariant(isoDate(d)) : QVariant(); }
QString now() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

QString stateText(int state)
{
    static const char* const texts[] = {"未复核", "复核", "新增", "修改", "删除", "作废"};
    return state >= 0 && state <= 5 ? QString::fromUtf8(texts[state]) : QString::number(state);
}

// A whole number within [1, max] given as decimal text ("30" or "30.0").
int wholeNumber(const ParamText& p, const QString& attr, const QString& label, int max)
{
    const double v = p.Number(attr);
    if (v != std::floor(v) || v < 1 || v > max)
        throw BusinessError(QString("%1应为 1 至 %2 之间的整数，收到“%3”")
                                .arg(label).arg(max).arg(p.Text(attr).trimmed()));
    return int(v);
}

QJsonObject valuesJson(const SettingValues& v)
{
    QJsonObject o;
    o["d_ksrq"] = isoDate(v.begin);
    o["d_jsrq"] = v.end.isValid() ? QJsonValue(isoDate(v.end)) : QJsonValue();
    o["vc_jgid"] = v.jgid;
    o["vc_jgmc"] = v.jgmc;
    o["vc_jxlx"] = v.jxlx;
    o["l_zhlx"] = v.zhlx;
    o["l_jxts"] = v.jxts;
    o["l_njxts"] = v.njxts;
    o["en_nll"] = v.nll;
    o["vc_jfkm"] = v.jfkm;
    o["vc_dfkm"] = v.dfkm;
    return o;
}

QString settingJson(const StoredSetting& s)
{
    QJsonObject o = valuesJson(s.values);
    o["l_id"] = s.id;
    o["l_ztbh"] = s.book;
    o["state"] = s.state;
    o["vc_llr"] = s.llr;
    o["vc_fhr"] = s.fhr;
    if (s.pendingFlag) {
        QJsonObject p = valuesJson(s.pending);
        p["l_xgbz"] = s.pendingFlag;
        p["vc_llr"] = s.pendingLlr;
        o["pending"] = p;
    }
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Value columns in one fixed order, shared by the setting row and its pending version.
const char* const kValueColumns =
    "d_ksrq, d_jsrq, vc_jgid, vc_jgmc, vc_jxlx, l_zhlx, l_jxts, l_njxts, en_nll, vc_jfkm, vc_dfkm";

QList<QVariant> valueBinds(const SettingValues& v)
{
    return {isoDate(v.begin), dateValue(v.end), v.jgid, v.jgmc, v.jxlx, v.zhlx, v.jxts, v.njxts,
            v.nll, v.jfkm, v.dfkm};
}

SettingValues valuesAt(const QSqlQuery& q, int first)
{
    SettingValues v;
    v.begin = QDate::fromString(q.value(first).toString(), Qt::ISODate);
    v.end = q.value(first + 1).isNull() ? QDate()
                                        : QDate::fromString(q.value(first + 1).toString(), Qt::ISODate);
    v.jgid = q.value(first + 2).toString();
    v.jgmc = q.value(first + 3).toString();
    v.jxlx = q.value(first + 4).toString();
    v.zhlx = q.value(first + 5).toInt();
    v.jxts = q.value(first + 6).toInt();
    v.njxts = q.value(first + 7).toInt();
    v.nll = q.value(first + 8).toDouble();
    v.jfkm = q.value(first + 9).toString();
    v.dfkm = q.value(first + 10).toString();
    return v;
}

std::optional<StoredSetting> fetch(HostDatabase& db, int id)
{
    QSqlQuery q = db.Run(
        QString("SELECT s.l_id, s.l_ztbh, s.l_state, s.vc_llr, s.vc_fhr, s.d_llsj, s.d_fhsj, "
                "s.%1, p.l_xgbz, p.vc_llr, p.d_llsj, p.%2 "
                "FROM subintr s LEFT JOIN subintr_pending p ON p.l_id = s.l_id WHERE s.l_id = ?")
            .arg(QString::fromLatin1(kValueColumns).replace(", ", ", s."),
                 QString::fromLatin1(kValueColumns).replace(", ", ", p.")),
        {id});
    if (!q.next())
        return std::nullopt;
    StoredSetting s;
    s.id = q.value(0).toInt();
    s.book = q.value(1).toInt();
    s.state = q.value(2).toInt();
    s.llr = q.value(3).toString();
    s.fhr = q.value(4).toString();
    s.llsj = q.value(5).toString();
    s.fhsj = q.value(6).toString();
    s.values = valuesAt(q, 7);
    s.pendingFlag = q.value(18).isNull() ? 0 : q.value(18).toInt();
    if (s.pendingFlag) {
        s.pendingLlr = q.value(19).toString();
        s.pendingLlsj = q.value(20).toString();
        s.pending = valuesAt(q, 21);
    }
    return s;
}

} // namespace

int InterestSettings::VerifyMode()
{
    bool ok = false;
    const int mode = m_reference.ParamValue(0, "JCSZ_SUBINTSZSFFH", "3").trimmed().toInt(&ok);
    return ok ? mode : 3;
}

QString InterestSettings::operatorName(const QString& id)
{
    const QVariant v = m_db.Scalar("SELECT vc_name FROM operators WHERE l_id = ?", {id.toInt()});
    return v.isValid() ? QString("%1 %2").arg(id, v.toString()) : id;
}

void InterestSettings::requireVerifyFlag(const ParamText& p, bool enabled)
{
    // The flag in the message is the window's view of the mode; the stored parameter decides.
    // A window opened before the mode changed must be reopened rather than bypass the checker.
    if (p.Flag("verify") != enabled)
        throw BusinessError(enabled
            ? QString("系统已启用复核（参数 JCSZ_SUBINTSZSFFH=%1），本次提交却未按复核方式进行，"
                      "请关闭窗口后重新打开再操作").arg(VerifyMode())
            : QString("系统未启用复核（参数 JCSZ_SUBINTSZSFFH=3），本次提交却按复核方式进行，"
                      "请关闭窗口后重新打开再操作"));
}

SettingValues InterestSettings::readValues(const ParamText& p, int book)
{
    SettingValues v;
    v.begin = p.Date("begin");
    v.end = p.OptionalDate("end");
    if (v.end.isValid() && v.end < v.begin)
        throw BusinessError("结束日期不能小于开始日期,请重新设置！");

    v.jgid = p.Text("jgid").trimmed();
    if (v.jgid.isEmpty())
        throw BusinessError("请选择销售商");
    if (v.jgid == QLatin1String(kAllDistributors)) {
        v.jgmc = QString::fromUtf8(kAllDistributorsName);
    } else {
        const QString known = m_reference.DistributorName(v.jgid);
        if (known.isNull())
            throw BusinessError(QString("销售商“%1”不存在").arg(v.jgid));
        v.jgmc = p.Optional("JGMC", known);
    }

    const QString zhlx = p.Text("zhlx").trimmed();
    if (zhlx != "1" && zhlx != "2")
        throw BusinessError(QString("账户类型“%1”无效，应为 1（总清算账户）或 2（直销账户）").arg(zhlx));
    v.zhlx = zhlx.toInt();
    v.jxlx = p.Text("jxlx").trimmed();
    if (v.jxlx != "1" && v.jxlx != "2")
        throw BusinessError(QString("计息类型“%1”无效，应为 1（申购）或 2（赎回）").arg(v.jxlx));

    v.jxts = wholeNumber(p, "jxts", "计息天数", 9999);
    v.njxts = wholeNumber(p, "njxts", "年计息天数", 366);
    v.nll = p.Number("nll");
    if (!(v.nll > 0) || v.nll > 99.99)
        throw BusinessError(QString("年利率(%)应大于 0 且不超过 99.99，收到“%1”").arg(p.Text("nll").trimmed()));

    v.jfkm = p.Text("jfkm").trimmed();
    if (m_reference.LeafSubjectName(book, v.jfkm, 1).isNull())
        throw BusinessError(QString("借方科目“%1”不是%2的末级借方科目").arg(v.jfkm, BookLabel(m_db, book)));
    v.dfkm = p.Text("dfkm").trimmed();
    if (m_reference.LeafSubjectName(book, v.dfkm, 2).isNull())
        throw BusinessError(QString("贷方科目“%1”不是%2的末级贷方科目").arg(v.dfkm, BookLabel(m_db, book)));
    return v;
}

void InterestSettings::checkOverlap(int book, int selfId, const SettingValues& v)
{
    // Both the version in force and a pending modification of every other live setting count:
    // whichever is verified later must still fit.
    const QString end = v.end.isValid() ? isoDate(v.end) : QString::fromLatin1(kOpenEnd);
    const QString begin = isoDate(v.begin);
    QSqlQuery q = m_db.Run(
        "SELECT s.l_id, s.l_state FROM subintr s LEFT JOIN subintr_pending p ON p.l_id = s.l_id "
        "WHERE s.l_ztbh = ? AND s.l_id <> ? AND s.l_state <> 5 AND ("
        " (s.vc_jgid = ? AND s.l_zhlx = ? AND s.vc_jxlx = ? AND s.d_ksrq <= ? "
        "  AND COALESCE(s.d_jsrq, '9999-12-31') >= ?)"
        " OR (p.l_xgbz = 3 AND p.vc_jgid = ? AND p.l_zhlx = ? AND p.vc_jxlx = ? AND p.d_ksrq <= ? "
        "  AND COALESCE(p.d_jsrq, '9999-12-31') >= ?)) ORDER BY s.l_id LIMIT 1",
        {book, selfId, v.jgid, v.zhlx, v.jxlx, end, begin, v.jgid, v.zhlx, v.jxlx, end, begin});
    if (q.next())
        throw BusinessError(
            QString("与已有设置（编号 %1，%2）的期间重叠：同一账套、销售商、账户类型和计息类型的设置期间不能交叉")
                .arg(q.value(0).toInt())
                .arg(stateText(q.value(1).toInt())));
}

StoredSetting InterestSettings::load(const ParamText& p, const QString& idAttr)
{
    const int id = p.Integer(idAttr);
    const int book = p.Integer("ztbh");
    const std::optional<StoredSetting> s = fetch(m_db, id);
    if (!s || s->book != book)
        throw BusinessError(
            QString("未找到编号为 %1 的设置（%2），可能已被其他操作员删除，请刷新后重试")
                .arg(id)
                .arg(BookLabel(m_db, book)));
    return *s;
}

void InterestSettings::record(int op, const QString& method, const StoredSetting* before, int id,
                              int book)
{
    const std::optional<StoredSetting> after = fetch(m_db, id);
    m_db.Run("INSERT INTO history (d_time, l_operator, vc_method, l_id, l_ztbh, vc_before, vc_after) "
             "VALUES (?, ?, ?, ?, ?, ?, ?)",
             {now(), op, method, id, book, before ? QVariant(settingJson(*before)) : QVariant(),
              after ? QVariant(settingJson(*after)) : QVariant()});
}

int InterestSettings::Add(int op, const ParamText& p)
{
    const int book = p.Integer("ztbh");
    if (!m_reference.BookExists(book))
        throw BusinessError(QString("账套 %1 不存在").arg(book));
    m_operators.Require(op, book, GrantMaintain);
    const bool enabled = VerifyMode() != 3;
    requireVerifyFlag(p, enabled);
    const SettingValues v = readValues(p, book);
    checkOverlap(book, 0, v);

    QList<QVariant> binds{book, enabled ? StateAdded : StateVerified};
    binds += valueBinds(v);
    binds += {QString::number(op), now()};
    QSqlQuery q = m_db.Run(QString("INSERT INTO subintr (l_ztbh, l_state, %1, vc_llr, d_llsj) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                               .arg(QString::fromLatin1(kValueColumns)),
                           binds);
    const int id = q.lastInsertId().toInt();
    record(op, "Add_SUBINTR_Item", nullptr, id, book);
    return id;
}

int InterestSettings::Edit(int op, const ParamText& p)
{
    const StoredSetting s = load(p, "ID");
    m_operators.Require(op, s.book, GrantMaintain);
    const bool enabled = VerifyMode() != 3;
    requireVerifyFlag(p, enabled);
    if (s.state == StateVoid)
        throw BusinessError("已作废的设置不能修改");
    if (s.state == StateDeleted)
        throw BusinessError("该设置的删除申请正在等待复核，不能修改");
    if (!enabled && (s.state == StateAdded || s.state == StateModified))
        throw BusinessError(QString("该设置有待复核的变更（%1），需在启用复核时复核或撤回后才能修改")
                                .arg(stateText(s.state)));
    const SettingValues v = readValues(p, s.book);
    checkOverlap(s.book, s.id, v);

    const QString me = QString::number(op);
    if (enabled && s.state == StateVerified) {
        // Keep the version in force; the change waits beside it.
        QList<QVariant> binds{s.id, StateModified};
        binds += valueBinds(v);
        binds += {me, now()};
        m_db.Run(QString("INSERT INTO subintr_pending (l_id, l_xgbz, %1, vc_llr, d_llsj) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                     .arg(QString::fromLatin1(kValueColumns)),
                 binds);
        m_db.Run("UPDATE subintr SET l_state = ? WHERE l_id = ?", {StateModified, s.id});
    } else if (enabled && s.state == StateModified) {
        QList<QVariant> binds = valueBinds(v);
        binds += {me, now(), s.id};
        m_db.Run("UPDATE subintr_pending SET d_ksrq = ?, d_jsrq = ?, vc_jgid = ?, vc_jgmc = ?, "
                 "vc_jxlx = ?, l_zhlx = ?, l_jxts = ?, l_njxts = ?, en_nll = ?, vc_jfkm = ?, "
                 "vc_dfkm = ?, vc_llr = ?, d_llsj = ? WHERE l_id = ?",
                 binds);
    } else {
        // Verification off, or a change that is itself still pending (states 0 and 2).
        QList<QVariant> binds = valueBinds(v);
        binds += {me, now(), s.id};
        m_db.Run("UPDATE subintr SET d_ksrq = ?, d_jsrq = ?, vc_jgid = ?, vc_jgmc = ?, "
                 "vc_jxlx = ?, l_zhlx = ?, l_jxts = ?, l_njxts = ?, en_nll = ?, vc_jfkm = ?, "
                 "vc_dfkm = ?, vc_llr = ?, d_llsj = ? WHERE l_id = ?",
                 binds);
    }
    record(op, "Edit_SUBINTR_Item", &s, s.id, s.book);
    return 0;
}

int InterestSettings::Delete(int op, const ParamText& p)
{
    const StoredSetting s = load(p, "id");
    m_operators.Require(op, s.book, GrantDelete);
    const bool enabled = VerifyMode() != 3;
    requireVerifyFlag(p, enabled);
    if (s.state == StateVoid)
        throw BusinessError("已作废的设置不能删除");
    if (s.state == StateDeleted)
        throw BusinessError("该设置已申请删除，正在等待复核");
    if (s.state == StateAdded || s.state == StateModified)
        throw BusinessError(QString("该设置有待复核的变更（%1），请先复核或撤回后再删除")
                                .arg(stateText(s.state)));
    if (!enabled) {
        m_db.Run("DELETE FROM subintr WHERE l_id = ?", {s.id});
    } else {
        if (s.state != StateVerified)
            throw BusinessError("只有已复核的设置才能申请删除");
        QList<QVariant> binds{s.id, StateDeleted};
        binds += valueBinds(s.values);
        binds += {QString::number(op), now()};
        m_db.Run(QString("INSERT INTO subintr_pending (l_id, l_xgbz, %1, vc_llr, d_llsj) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                     .arg(QString::fromLatin1(kValueColumns)),
                 binds);
        m_db.Run("UPDATE subintr SET l_state = ? WHERE l_id = ?", {StateDeleted, s.id});
    }
    record(op, "Del_SUBINTR_Item", &s, s.id, s.book);
    return 0;
}

int InterestSettings::Verify(int op, const ParamText& p)
{
    const int mode = VerifyMode();
    if (mode == 3)
        throw BusinessError("系统未启用复核，无需复核");
    const StoredSetting s = load(p, "id");
    m_operators.Require(op, s.book, GrantVerify);
    if (s.state == StateVerified)
        throw BusinessError("该设置已复核，没有待复核的变更");
    if (s.state == StateVoid)
        throw BusinessError("已作废的设置不能复核");
    const QString maker = s.pendingFlag ? s.pendingLlr : s.llr;
    if (mode == 2 && maker == QString::number(op))
        throw BusinessError("您是该设置的最后修改人，不能复核自己的修改，请由其他操作员复核");

    const QString me = QString::number(op);
    switch (s.state) {
    case StateUnverified:
    case StateAdded:
        m_db.Run("UPDATE subintr SET l_state = ?, vc_fhr = ?, d_fhsj = ? WHERE l_id = ?",
                 {StateVerified, me, now(), s.id});
        break;
    case StateModified: {
        QList<QVariant> binds = valueBinds(s.pending);
        binds += {s.pendingLlr, s.pendingLlsj, StateVerified, me, now(), s.id};
        m_db.Run("UPDATE subintr SET d_ksrq = ?, d_jsrq = ?, vc_jgid = ?, vc_jgmc = ?, "
                 "vc_jxlx = ?, l_zhlx = ?, l_jxts = ?, l_njxts = ?, en_nll = ?, vc_jfkm = ?, "
                 "vc_dfkm = ?, vc_llr = ?, d_llsj = ?, l_state = ?, vc_fhr = ?, d_fhsj = ? "
                 "WHERE l_id = ?",
                 binds);
        m_db.Run("DELETE FROM subintr_pending WHERE l_id = ?", {s.id});
        break;
    }
    case StateDeleted:
        m_db.Run("DELETE FROM subintr WHERE l_id = ?", {s.id});
        break;
    default:
        throw BusinessError(QString("状态 %1 的设置不能复核").arg(s.state));
    }
    record(op, "Verify_SUBINTR_Item", &s, s.id, s.book);
    return 0;
}

int InterestSettings::Undo(int op, const ParamText& p)
{
    if (VerifyMode() == 3)
        throw BusinessError("系统未启用复核，没有可撤回的变更");
    const StoredSetting s = load(p, "id");
    m_operators.Require(op, s.book, GrantMaintain);
    if (s.state == StateVerified)
        throw BusinessError("该设置没有待复核的变更，无需撤回");
    if (s.state == StateVoid)
        throw BusinessError("已作废的设置不能撤回");
    const QString maker = s.pendingFlag ? s.pendingLlr : s.llr;
    if (maker != QString::number(op))
        throw BusinessError(QString("只有提交该变更的操作员（%1）才能撤回").arg(operatorName(maker)));

    if (s.state == StateAdded || s.state == StateUnverified) {
        m_db.Run("DELETE FROM subintr WHERE l_id = ?", {s.id});
    } else {
        m_db.Run("DELETE FROM subintr_pending WHERE l_id = ?", {s.id});
        m_db.Run("UPDATE subintr SET l_state = ? WHERE l_id = ?", {StateVerified, s.id});
    }
    record(op, "Undo_SUBINTR_Item", &s, s.id, s.book);
    return 0;
}

namespace {

QList<AnswerTable::Column> settingColumns(bool withVersionFlag)
{
    using A = AnswerTable;
    QList<A::Column> c{{"L_ID", A::Integer},    {"L_ZTBH", A::Integer},  {"D_KSRQ", A::Date},
                       {"D_JSRQ", A::Date},     {"VC_JGID", A::Text},    {"VC_JGNAME", A::Text},
                       {"VC_JGMC", A::Text},    {"VC_JXLX", A::Text},    {"L_ZHLX", A::Integer},
                       {"L_JXTS", A::Integer},  {"L_NJXTS", A::Integer}, {"EN_NLL", A::Number},
                       {"VC_JFKM", A::Text},    {"VC_DFKM", A::Text},    {"VC_JFKMMC", A::Text},
                       {"VC_DFKMMC", A::Text},  {"VC_LLR", A::Text},     {"VC_FHR", A::Text},
                       {"state", A::Integer}};
    if (withVersionFlag)
        c.append({"l_xgbz", A::Integer});
    return c;
}

Variant textOrNull(const QString& s) { return s.isNull() ? Variant::Null() : Variant(s); }

QList<Variant> settingRow(const StoredSetting& s, const SettingValues& v, const QString& llr,
                          const QString& jfName, const QString& dfName)
{
    return {Variant(s.id),
            Variant(s.book),
            Variant::FromDate(AnswerTable::ToDateTime(v.begin)),
            v.end.isValid() ? Variant::FromDate(AnswerTable::ToDateTime(v.end)) : Variant::Null(),
            Variant(v.jgid),
            Variant(v.jgid),
            Variant(v.jgmc),
            Variant(v.jxlx),
            Variant(v.zhlx),
            Variant(v.jxts),
            Variant(v.njxts),
            Variant(v.nll),
            Variant(v.jfkm),
            Variant(v.dfkm),
            textOrNull(jfName),
            textOrNull(dfName),
            textOrNull(llr),
            textOrNull(s.fhr.isEmpty() ? QString() : s.fhr),
            Variant(s.state)};
}

} // namespace

QStringList InterestSettings::ListColumnNames()
{
    QStringList names;
    for (const AnswerTable::Column& c : settingColumns(false))
        names << c.name;
    return names;
}

AnswerTable InterestSettings::View(int op, const ParamText& p)
{
    const StoredSetting s = load(p, "ID");
    if (m_operators.BookGrant(op, s.book) < 0)
        throw BusinessError(QString("您没有%1的权限").arg(BookLabel(m_db, s.book)));
    const bool verify = p.Flag("verify");
    const QString action = p.Optional("Action", "View").trimmed();
    if (action.compare("View", Qt::CaseInsensitive) != 0 && action.compare("Edit", Qt::CaseInsensitive) != 0)
        throw BusinessError(QString("参数 Action 的值“%1”应为 View 或 Edit").arg(action));
    if (action.compare("Edit", Qt::CaseInsensitive) == 0 &&
        (s.state == StateDeleted || s.state == StateVoid))
        throw BusinessError(QString("状态为“%1”的设置不能编辑").arg(stateText(s.state)));

    auto names = [&](const SettingValues& v) {
        return std::make_pair(m_reference.SubjectName(s.book, v.jfkm), m_reference.SubjectName(s.book, v.dfkm));
    };
    AnswerTable t(settingColumns(true));
    auto add = [&](const SettingValues& v, const QString& llr, int flag) {
        const auto [jf, df] = names(v);
        QList<Variant> row = settingRow(s, v, llr, jf, df);
        row.append(Variant(flag));
        t.AddRow(std::move(row));
    };
    const int ownFlag = (s.state == StateAdded || s.state == StateUnverified) ? 2
                        : s.state == StateVoid                                ? 0
                                                                              : 1;
    if (verify && s.pendingFlag == StateModified) {
        add(s.pending, s.pendingLlr, 3);
        add(s.values, s.llr, 1);
    } else if (verify && s.pendingFlag == StateDeleted) {
        add(s.values, s.pendingLlr, 4);
    } else {
        add(s.values, s.llr, ownFlag);
    }
    return t;
}

AnswerTable InterestSettings::List(int op, const ParamText& p)
{
    const int book = p.Integer("ztbh");
    const QDate date = p.Date("date");
    const bool verify = p.Flag("verify");
    if (!m_reference.BookExists(book))
        throw BusinessError(QString("账套 %1 不存在").arg(book));
    if (m_operators.BookGrant(op, book) < 0)
        throw BusinessError(QString("您没有%1的权限").arg(BookLabel(m_db, book)));

    // With verification on, a pending modification shows its new values and every pending
    // change its maker; with it off, the version in force.
    const QString usePending = verify ? "p.l_xgbz = 3" : "0";
    const QString useMaker = verify ? "p.l_id IS NOT NULL" : "0";
    QString shown;
    for (const QString& c : QString::fromLatin1(kValueColumns).split(", "))
        shown += QString("CASE WHEN %1 THEN p.%2 ELSE s.%2 END AS %2, ").arg(usePending, c);
    const QString sql = QString(
        "WITH shown AS (SELECT s.l_id, s.l_ztbh, s.l_state, %1"
        " CASE WHEN %2 THEN p.vc_llr ELSE s.vc_llr END AS vc_llr, s.vc_fhr"
        " FROM subintr s LEFT JOIN subintr_pending p ON p.l_id = s.l_id WHERE s.l_ztbh = ?) "
        "SELECT l_id, d_ksrq, d_jsrq, vc_jgid, vc_jgmc, vc_jxlx, l_zhlx, l_jxts, l_njxts, en_nll,"
        " vc_jfkm, vc_dfkm, vc_llr, vc_fhr, l_state FROM shown"
        " WHERE d_jsrq IS NULL OR d_jsrq >= ? ORDER BY l_id").arg(shown, useMaker);

    // A book has few subjects: their names come from a table in memory, not a join per row.
    QHash<QString, QString> subjectNames;
    {
        QSqlQuery names = m_db.Run("SELECT vc_code, vc_name FROM subjects WHERE l_ztbh = ? AND vc_ywlb = '2005'", {book});
        while (names.next())
            subjectNames.insert(names.value(0).toString(), names.value(1).toString());
    }

    AnswerTable t(settingColumns(false));
    QSqlQuery q = m_db.Run(sql, {book, isoDate(date)});
    enum { cId, cKsrq, cJsrq, cJgid, cJgmc, cJxlx, cZhlx, cJxts, cNjxts, cNll, cJfkm, cDfkm, cLlr, cFhr, cState };
    auto text = [&](int row, int col, int field) {
        const QVariant v = q.value(field);
        if (v.isNull())
            t.SetNull(row, col);
        else
            t.SetText(row, col, v.toString());
    };
    auto date_ = [&](int row, int col, int field) {
        const QVariant v = q.value(field);
        TDateTime dt = 0;
        if (!v.isNull() && AnswerTable::IsoDateToDateTime(v.toString(), dt))
            t.SetDate(row, col, dt);
    };
    auto subject = [&](int row, int col, int field) {
        const auto it = subjectNames.constFind(q.value(field).toString());
        if (it != subjectNames.constEnd())
            t.SetText(row, col, *it);
    };
    while (q.next()) {
        const int r = t.NewRow();
        t.SetInt(r, 0, q.value(cId).toInt());
        t.SetInt(r, 1, book);
        date_(r, 2, cKsrq);
        date_(r, 3, cJsrq);
        text(r, 4, cJgid);
        text(r, 5, cJgid);
        text(r, 6, cJgmc);
        text(r, 7, cJxlx);
        t.SetInt(r, 8, q.value(cZhlx).toInt());
        t.SetInt(r, 9, q.value(cJxts).toInt());
        t.SetInt(r, 10, q.value(cNjxts).toInt());
        t.SetNumber(r, 11, q.value(cNll).toDouble());
        text(r, 12, cJfkm);
        text(r, 13, cDfkm);
        subject(r, 14, cJfkm);
        subject(r, 15, cDfkm);
        text(r, 16, cLlr);
        text(r, 17, cFhr);
        t.SetInt(r, 18, q.value(cState).toInt());
    }
    return t;
}
