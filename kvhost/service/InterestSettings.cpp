#include "InterestSettings.h"

#include <QDateTime>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlQuery>
#include <algorithm>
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

// Longest texts the setting's columns hold.
const int kMaxCode = 30;
const int kMaxName = 100;

// A whole number within [1, max] given as decimal text ("30" or "30.0"), nothing else.
int wholeNumber(const ParamText& p, const QString& attr, const QString& label, int max)
{
    static const QRegularExpression re(QStringLiteral("^\\+?0*(\\d{1,9})(\\.0*)?$"));
    const QString text = p.Text(attr).trimmed();
    const QRegularExpressionMatch m = re.match(text);
    const int v = m.hasMatch() ? m.captured(1).toInt() : -1;
    if (v < 1 || v > max)
        throw BusinessError(QString("%1应为 1 至 %2 之间的整数，收到“%3”").arg(label).arg(max).arg(text));
    return v;
}

// The annual rate in percent: from 0.0001 to 99.99 with at most four decimals, kept as the
// nearest double to that four-decimal value.
double rate(const ParamText& p)
{
    const double v = p.Number("nll");
    const double scaled = v * 10000.0;
    const double whole = std::round(scaled);
    if (!(v >= 0.0001 && v <= 99.99) || std::fabs(scaled - whole) > 1e-6 * std::max(1.0, std::fabs(scaled)))
        throw BusinessError(QString("年利率(%)应在 0.0001 至 99.99 之间，最多四位小数，收到“%1”")
                                .arg(p.Text("nll").trimmed()));
    return whole / 10000.0;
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
                "s.%1, p.l_xgbz, p.vc_llr, p.d_llsj, p.%2, s.l_version, p.l_version "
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
        s.pendingVersion = q.value(33).toInt();
    }
    s.version = q.value(32).toInt();
    return s;
}

} // namespace

int InterestSettings::VerifyMode()
{
    // A value that is not exactly one of the three modes (a full-width digit, "2 " typed with
    // a tab, "0") would otherwise read as "no verification": the checker's control would be
    // switched off by a typing slip. Refuse until an administrator corrects it.
    const QString raw = m_reference.ParamValue(0, "JCSZ_SUBINTSZSFFH", "3");
    const QString value = raw.trimmed();
    if (value == QLatin1String("1") || value == QLatin1String("2") || value == QLatin1String("3"))
        return value.toInt();
    throw BusinessError(QString("系统参数 JCSZ_SUBINTSZSFFH（TA申购款计息设置复核方式）的值“%1”无效，"
                                "应为 1、2 或 3；请系统管理员更正后再操作")
                            .arg(raw));
}

QString InterestSettings::StaleVersionText()
{
    return QStringLiteral("该设置已被其他操作员修改，您看到的已不是最新内容，请关闭后重新打开该设置再操作");
}

bool InterestSettings::SameOperator(const QString& stored, int operatorId)
{
    bool ok = false;
    const qlonglong id = stored.trimmed().toLongLong(&ok);
    return ok && id == operatorId;
}

QString InterestSettings::operatorName(const QString& id)
{
    bool ok = false;
    const int number = id.trimmed().toInt(&ok);
    const QVariant v = ok ? m_db.Scalar("SELECT vc_name FROM operators WHERE l_id = ?", {number}) : QVariant();
    return v.isValid() ? QString("%1 %2").arg(number).arg(v.toString()) : id;
}

void InterestSettings::requireVisibleBook(int op, int book)
{
    // One text for a book that does not exist and one the operator may not see, so that book
    // numbers cannot be probed.
    if (!m_reference.BookExists(book) || m_operators.BookGrant(op, book) < 0)
        throw BusinessError(ReferenceData::BookNotFoundText(book));
}

void InterestSettings::requireVersion(const ParamText& p, const StoredSetting& s)
{
    if (!p.Has("version"))
        return;
    if (p.Integer("version") != s.CurrentVersion())
        throw BusinessError(StaleVersionText());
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
    // Every text is held to its column before anything is looked up with it.
    p.RequireLength("jgid", kMaxCode, "销售商代码");
    p.RequireLength("jfkm", kMaxCode, "借方科目代码");
    p.RequireLength("dfkm", kMaxCode, "贷方科目代码");
    p.RequireLength("JGMC", kMaxName, "销售商名称");
    p.RequireLength("VC_ZTMC", kMaxName, "账套名称");
    p.RequireLength("JXLXMC", kMaxName, "计息类型名称");
    v.begin = p.Date("begin");
    // end="" is an open-ended setting; a message without end is not a save message.
    p.Text("end");
    v.end = p.OptionalDate("end");
    if (v.end.isValid() && v.end < v.begin)
        throw BusinessError("结束日期不能小于开始日期,请重新设置！");

    v.jgid = p.Text("jgid").trimmed();
    if (v.jgid.isEmpty())
        throw BusinessError("请选择销售商");
    if (v.jgid == QLatin1String(kAllDistributors)) {
        v.jgmc = QString::fromUtf8(kAllDistributorsName);
    } else {
        // The name kept with the setting is the service's own; JGMC is what the window showed.
        const QString known = m_reference.DistributorName(v.jgid);
        if (known.isNull())
            throw BusinessError(QString("销售商“%1”不存在").arg(v.jgid));
        v.jgmc = known;
    }

    const QString zhlx = p.Text("zhlx").trimmed();
    if (zhlx != "1" && zhlx != "2")
        throw BusinessError(QString("账户类型“%1”无效，应为 1（总清算账户）或 2（直销账户）").arg(zhlx));
    v.zhlx = zhlx.toInt();
    if (v.zhlx == 2 && !v.jgmc.contains(QStringLiteral("直销")))
        throw BusinessError(QString("销售商“%1”不是直销机构，账户类型只能是总清算账户").arg(v.jgmc));
    v.jxlx = p.Text("jxlx").trimmed();
    if (v.jxlx != "1" && v.jxlx != "2")
        throw BusinessError(QString("计息类型“%1”无效，应为 1（申购）或 2（赎回）").arg(v.jxlx));

    v.jxts = wholeNumber(p, "jxts", "计息天数", 9999);
    v.njxts = wholeNumber(p, "njxts", "年计息天数", 366);
    v.nll = rate(p);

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
    // whichever is verified later must still fit. This check keeps the periods of one book,
    // distributor, account type and interest type apart, among the versions in force and
    // among the pending ones; so a new period overlaps one of them exactly when one starts
    // within it or the last one starting before it reaches into it. Each is one look-up in a
    // period index, however many settings the book holds.
    const QString begin = isoDate(v.begin);
    const QString end = v.end.isValid() ? isoDate(v.end) : QString::fromLatin1(kOpenEnd);
    const QString inForce = QString(
        "SELECT s.l_id, s.l_state, COALESCE(s.d_jsrq, '%1') FROM subintr s "
        "WHERE s.l_ztbh = ? AND s.vc_jgid = ? AND s.l_zhlx = ? AND s.vc_jxlx = ? "
        "AND s.l_state <> 5 AND s.l_id <> ? AND ").arg(QString::fromLatin1(kOpenEnd));
    const QString pending = QString(
        "SELECT s.l_id, s.l_state, COALESCE(p.d_jsrq, '%1') FROM subintr_pending p "
        "JOIN subintr s ON s.l_id = p.l_id "
        "WHERE p.l_ztbh = ? AND p.vc_jgid = ? AND p.l_zhlx = ? AND p.vc_jxlx = ? AND p.l_xgbz = 3 "
        "AND s.l_state <> 5 AND s.l_id <> ? AND ").arg(QString::fromLatin1(kOpenEnd));
    const QList<QVariant> key{book, v.jgid, v.zhlx, v.jxlx, selfId};
    for (const auto& [select, table] : {std::pair{inForce, QString("s")}, std::pair{pending, QString("p")}}) {
        QSqlQuery within = m_db.Run(
            select + QString("%1.d_ksrq >= ? AND %1.d_ksrq <= ? ORDER BY %1.d_ksrq LIMIT 1").arg(table),
            key + QList<QVariant>{begin, end});
        std::optional<std::pair<int, int>> hit;
        if (within.next())
            hit = std::pair{within.value(0).toInt(), within.value(1).toInt()};
        within.finish();
        if (!hit) {
            QSqlQuery before = m_db.Run(
                select + QString("%1.d_ksrq < ? ORDER BY %1.d_ksrq DESC LIMIT 1").arg(table), key + QList<QVariant>{begin});
            if (before.next() && before.value(2).toString() >= begin)
                hit = std::pair{before.value(0).toInt(), before.value(1).toInt()};
        }
        if (hit)
            throw BusinessError(
                QString("与已有设置（编号 %1，%2）的期间重叠：同一账套、销售商、账户类型和计息类型的设置期间不能交叉")
                    .arg(hit->first)
                    .arg(stateText(hit->second)));
    }
}

StoredSetting InterestSettings::load(int op, const ParamText& p, const QString& idAttr)
{
    const int id = p.Integer(idAttr);
    const int book = p.Integer("ztbh");
    const std::optional<StoredSetting> s = fetch(m_db, id);
    // A setting of a book the operator may not see reads exactly like one that does not exist,
    // and a book he may not see is named by its number only, as a book that does not exist is.
    const bool visible = m_reference.BookExists(book) && m_operators.BookGrant(op, book) >= 0;
    if (!s || s->book != book || !visible)
        throw BusinessError(
            QString("未找到编号为 %1 的设置（%2），可能已被其他操作员删除，请刷新后重试")
                .arg(id)
                .arg(visible ? BookLabel(m_db, book) : QString("账套 %1").arg(book)));
    return *s;
}

void InterestSettings::record(int op, const QString& method, const StoredSetting* before, int id,
                              int book)
{
    const std::optional<StoredSetting> after = fetch(m_db, id);
    // Everyone who shaped a pending change is kept beside it until the setting is in force
    // again, so that none of them can verify it in mode 2.
    if (after && after->state == StateVerified) {
        m_db.Run("DELETE FROM subintr_editors WHERE l_id = ?", {id});
    } else if (after && after->state != StateVoid) {
        auto addEditor = [&](int editor) {
            m_db.Run("INSERT INTO subintr_editors (l_id, l_operator) SELECT ?, ? WHERE NOT EXISTS "
                     "(SELECT 1 FROM subintr_editors WHERE l_id = ? AND l_operator = ?)",
                     {id, editor, id, editor});
        };
        addEditor(op);
        // The maker of the pending change this one reworks is one of its makers too, also where
        // the change was made before editors were recorded (an older database, the demo data).
        if (before && before->state != StateVerified && before->state != StateVoid) {
            bool ok = false;
            const int maker = (before->pendingFlag ? before->pendingLlr : before->llr).trimmed().toInt(&ok);
            if (ok && maker != op)
                addEditor(maker);
        }
    }
    m_db.Run("INSERT INTO history (d_time, l_operator, vc_method, l_id, l_ztbh, vc_before, vc_after) "
             "VALUES (?, ?, ?, ?, ?, ?, ?)",
             {now(), op, method, id, book, before ? QVariant(settingJson(*before)) : QVariant(),
              after ? QVariant(settingJson(*after)) : QVariant()});
}

int InterestSettings::Add(int op, const ParamText& p)
{
    const int book = p.Integer("ztbh");
    requireVisibleBook(op, book);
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
    const StoredSetting s = load(op, p, "ID");
    m_operators.Require(op, s.book, GrantMaintain);
    requireVersion(p, s);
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
        binds += {me, now(), s.version + 1, s.book};
        m_db.Run(QString("INSERT INTO subintr_pending (l_id, l_xgbz, %1, vc_llr, d_llsj, l_version, l_ztbh) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                     .arg(QString::fromLatin1(kValueColumns)),
                 binds);
        m_db.Run("UPDATE subintr SET l_state = ? WHERE l_id = ?", {StateModified, s.id});
    } else if (enabled && s.state == StateModified) {
        QList<QVariant> binds = valueBinds(v);
        binds += {me, now(), s.id};
        m_db.Run("UPDATE subintr_pending SET d_ksrq = ?, d_jsrq = ?, vc_jgid = ?, vc_jgmc = ?, "
                 "vc_jxlx = ?, l_zhlx = ?, l_jxts = ?, l_njxts = ?, en_nll = ?, vc_jfkm = ?, "
                 "vc_dfkm = ?, vc_llr = ?, d_llsj = ?, l_version = l_version + 1 WHERE l_id = ?",
                 binds);
    } else {
        // Verification off, or a change that is itself still pending (states 0 and 2).
        QList<QVariant> binds = valueBinds(v);
        binds += {me, now(), s.id};
        m_db.Run("UPDATE subintr SET d_ksrq = ?, d_jsrq = ?, vc_jgid = ?, vc_jgmc = ?, "
                 "vc_jxlx = ?, l_zhlx = ?, l_jxts = ?, l_njxts = ?, en_nll = ?, vc_jfkm = ?, "
                 "vc_dfkm = ?, vc_llr = ?, d_llsj = ?, l_version = l_version + 1 WHERE l_id = ?",
                 binds);
    }
    record(op, "Edit_SUBINTR_Item", &s, s.id, s.book);
    return 0;
}

int InterestSettings::Delete(int op, const ParamText& p)
{
    const StoredSetting s = load(op, p, "id");
    m_operators.Require(op, s.book, GrantDelete);
    requireVersion(p, s);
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
        binds += {QString::number(op), now(), s.version + 1, s.book};
        m_db.Run(QString("INSERT INTO subintr_pending (l_id, l_xgbz, %1, vc_llr, d_llsj, l_version, l_ztbh) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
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
    const StoredSetting s = load(op, p, "id");
    m_operators.Require(op, s.book, GrantVerify);
    requireVersion(p, s);
    if (s.state == StateVerified)
        throw BusinessError("该设置已复核，没有待复核的变更");
    if (s.state == StateVoid)
        throw BusinessError("已作废的设置不能复核");
    if (mode == 2) {
        const QString maker = s.pendingFlag ? s.pendingLlr : s.llr;
        if (SameOperator(maker, op))
            throw BusinessError("您是该设置的最后修改人，不能复核自己的修改，请由其他操作员复核");
        // Re-saving someone else's change unchanged must not make its maker a valid checker:
        // whoever edited the pending change at any point is one of its makers.
        if (m_db.Scalar("SELECT 1 FROM subintr_editors WHERE l_id = ? AND l_operator = ?", {s.id, op}).isValid())
            throw BusinessError("您修改过该设置待复核的内容，不能复核，请由其他操作员复核");
    }

    const QString me = QString::number(op);
    switch (s.state) {
    case StateUnverified:
    case StateAdded:
        m_db.Run("UPDATE subintr SET l_state = ?, vc_fhr = ?, d_fhsj = ?, l_version = l_version + 1 "
                 "WHERE l_id = ?",
                 {StateVerified, me, now(), s.id});
        break;
    case StateModified: {
        QList<QVariant> binds = valueBinds(s.pending);
        binds += {s.pendingLlr, s.pendingLlsj, StateVerified, me, now(), s.pendingVersion + 1, s.id};
        m_db.Run("UPDATE subintr SET d_ksrq = ?, d_jsrq = ?, vc_jgid = ?, vc_jgmc = ?, "
                 "vc_jxlx = ?, l_zhlx = ?, l_jxts = ?, l_njxts = ?, en_nll = ?, vc_jfkm = ?, "
                 "vc_dfkm = ?, vc_llr = ?, d_llsj = ?, l_state = ?, vc_fhr = ?, d_fhsj = ?, "
                 "l_version = ? WHERE l_id = ?",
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
    const StoredSetting s = load(op, p, "id");
    m_operators.Require(op, s.book, GrantMaintain);
    requireVersion(p, s);
    if (s.state == StateVerified)
        throw BusinessError("该设置没有待复核的变更，无需撤回");
    if (s.state == StateVoid)
        throw BusinessError("已作废的设置不能撤回");
    const QString maker = s.pendingFlag ? s.pendingLlr : s.llr;
    if (!SameOperator(maker, op))
        throw BusinessError(QString("只有提交该变更的操作员（%1）才能撤回").arg(operatorName(maker)));

    if (s.state == StateAdded || s.state == StateUnverified) {
        m_db.Run("DELETE FROM subintr WHERE l_id = ?", {s.id});
    } else {
        // The version goes on rising past the withdrawn one, so that a window still showing the
        // withdrawn change can never match a later one.
        m_db.Run("DELETE FROM subintr_pending WHERE l_id = ?", {s.id});
        m_db.Run("UPDATE subintr SET l_state = ?, l_version = ? WHERE l_id = ?",
                 {StateVerified, s.pendingVersion + 1, s.id});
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
    // The number a change, verification, deletion or withdrawal names to say which version
    // the operator saw.
    c.append({"L_VERSION", A::Integer});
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
    const StoredSetting s = load(op, p, "ID");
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
    auto add = [&](const SettingValues& v, const QString& llr, int flag, int version) {
        const auto [jf, df] = names(v);
        QList<Variant> row = settingRow(s, v, llr, jf, df);
        row.append(Variant(flag));
        row.append(Variant(version));
        t.AddRow(std::move(row));
    };
    const int ownFlag = (s.state == StateAdded || s.state == StateUnverified) ? 2
                        : s.state == StateVoid                                ? 0
                                                                              : 1;
    // The pending row carries its own version, the last verified row the one it was put in
    // force with; a single row stands for the whole setting.
    if (verify && s.pendingFlag == StateModified) {
        add(s.pending, s.pendingLlr, 3, s.pendingVersion);
        add(s.values, s.llr, 1, s.version);
    } else if (verify && s.pendingFlag == StateDeleted) {
        add(s.values, s.pendingLlr, 4, s.pendingVersion);
    } else {
        add(s.values, s.llr, ownFlag, s.CurrentVersion());
    }
    return t;
}

AnswerTable InterestSettings::List(int op, const ParamText& p)
{
    const int book = p.Integer("ztbh");
    const QDate date = p.Date("date");
    const bool verify = p.Flag("verify");
    requireVisibleBook(op, book);

    // With verification on, a pending modification shows its new values and every pending
    // change its maker; with it off, the version in force. A pending modification whose period
    // does not cover the date gives way to the version in force when that one does, so the
    // setting in force on the date is never hidden behind a change not yet verified.
    const QString covers = "%1.d_ksrq <= d.d AND (%1.d_jsrq IS NULL OR %1.d_jsrq >= d.d)";
    const QString usePending = verify ? QString("p.l_xgbz = 3 AND ((%1) OR NOT (%2))")
                                            .arg(covers.arg("p"), covers.arg("s"))
                                      : QString("1 = 0");
    const QString useMaker = verify ? "p.l_id IS NOT NULL" : "1 = 0";
    QString shown;
    for (const QString& c : QString::fromLatin1(kValueColumns).split(", "))
        shown += QString("CASE WHEN %1 THEN p.%2 ELSE s.%2 END AS %2, ").arg(usePending, c);
    const QString sql = QString(
        "WITH d (d) AS (SELECT ?), shown AS (SELECT s.l_id, s.l_ztbh, s.l_state, %1"
        " CASE WHEN %2 THEN p.vc_llr ELSE s.vc_llr END AS vc_llr, s.vc_fhr,"
        " COALESCE(p.l_version, s.l_version) AS l_version"
        " FROM subintr s LEFT JOIN subintr_pending p ON p.l_id = s.l_id CROSS JOIN d WHERE s.l_ztbh = ?) "
        "SELECT l_id, d_ksrq, d_jsrq, vc_jgid, vc_jgmc, vc_jxlx, l_zhlx, l_jxts, l_njxts, en_nll,"
        " vc_jfkm, vc_dfkm, vc_llr, vc_fhr, l_state, l_version FROM shown CROSS JOIN d"
        " WHERE shown.d_jsrq IS NULL OR shown.d_jsrq >= d.d ORDER BY l_id").arg(shown, useMaker);

    // A book has few subjects: their names come from a table in memory, not a join per row.
    QHash<QString, QString> subjectNames;
    {
        QSqlQuery names = m_db.Run("SELECT vc_code, vc_name FROM subjects WHERE l_ztbh = ? AND vc_ywlb = '2005'", {book});
        while (names.next())
            subjectNames.insert(names.value(0).toString(), names.value(1).toString());
    }

    AnswerTable t(settingColumns(false));
    QSqlQuery q = m_db.Run(sql, {isoDate(date), book});
    enum { cId, cKsrq, cJsrq, cJgid, cJgmc, cJxlx, cZhlx, cJxts, cNjxts, cNll, cJfkm, cDfkm, cLlr, cFhr, cState,
           cVersion };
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
        t.SetInt(r, 19, q.value(cVersion).toInt());
    }
    return t;
}
