/*
 * Finds the pending changes that the logged-in operator may verify, as a list or as a bare count.
 * Both come from one SQL builder, so the number and the rows follow the same conditions. The
 * verification mode decides which conditions are added and which values are bound.
 */
#include "VerificationInbox.h"

#include <QSqlQuery>

#include "HostDatabase.h"
#include "HostService.h"
#include "InterestSettings.h"

namespace {

// The same rule the service applies when the verification arrives (InterestSettings::Verify):
// the maker of a pending modification or deletion is its own modifier, otherwise the setting's,
// and in mode 2 nobody who edited the pending change at any point may verify it.
QString pendingSql(int mode, bool countOnly)
{
    QString sql = countOnly
        ? QStringLiteral("SELECT COUNT(*)")
        : QStringLiteral("SELECT s.l_id, s.l_ztbh, b.vc_name, s.l_state, COALESCE(p.vc_llr, s.vc_llr), o.vc_name, "
                         "COALESCE(p.vc_jgmc, s.vc_jgmc), COALESCE(p.d_ksrq, s.d_ksrq), COALESCE(p.d_llsj, s.d_llsj)");
    // The inner joins drop settings whose book is unknown or for which the operator has no rights
    // row; the left joins keep rows without a pending version or a matching operator name. Bit 4
    // of the grant is the verify right: grant 5 passes, grant 3 does not. COALESCE prefers the
    // pending version's value to the setting's.
    sql += QStringLiteral(
        " FROM subintr s"
        " JOIN book_rights r ON r.l_ztbh = s.l_ztbh AND r.l_operator = ? AND (r.l_grant & 4) <> 0"
        " JOIN books b ON b.l_id = s.l_ztbh"
        " LEFT JOIN subintr_pending p ON p.l_id = s.l_id"
        " LEFT JOIN operators o ON CAST(o.l_id AS TEXT) = COALESCE(p.vc_llr, s.vc_llr)"
        " WHERE s.l_state IN (0, 2, 3, 4)");
    // Modes 1 and 2 both need a recorded maker. Mode 2 adds two placeholders, which binds() must
    // fill in this order.
    if (mode == 1)
        sql += QStringLiteral(" AND COALESCE(p.vc_llr, s.vc_llr) IS NOT NULL");
    else if (mode == 2)
        sql += QStringLiteral(" AND COALESCE(p.vc_llr, s.vc_llr) IS NOT NULL AND COALESCE(p.vc_llr, s.vc_llr) <> ?"
                              " AND NOT EXISTS (SELECT 1 FROM subintr_editors e"
                              " WHERE e.l_id = s.l_id AND e.l_operator = ?)");
    if (!countOnly)
        sql += QStringLiteral(" ORDER BY COALESCE(p.d_llsj, s.d_llsj), s.l_id");
    return sql;
}

// The values go to the placeholders by position, so any change to the SQL must be mirrored here.
// The maker column is compared as text and the editors column as a number: operator 7 in mode 2
// gives 7, "7", 7.
QList<QVariant> binds(int mode, int op)
{
    QList<QVariant> b{op};
    if (mode == 2)
        b << QString::number(op) << op;
    return b;
}

} // namespace

QString VerificationInbox::StateText(int state)
{
    static const char* const texts[] = {"未复核", "复核", "新增", "修改", "删除", "作废"};
    // A state outside the table is shown as its number, so 9 gives "9".
    return state >= 0 && state <= 5 ? QString::fromUtf8(texts[state]) : QString::number(state);
}

int VerificationInbox::Count(HostService& service)
{
    const int op = service.CurrentUserID();
    const int mode = service.Settings().VerifyMode();
    // Without a logged-in operator, or with verification off, the answer is empty and no query is
    // run.
    if (op <= 0 || mode == 3)
        return 0;
    QSqlQuery q = service.Database().Run(pendingSql(mode, true), binds(mode, op));
    return q.next() ? q.value(0).toInt() : 0;
}

QList<PendingChange> VerificationInbox::Pending(HostService& service)
{
    QList<PendingChange> list;
    const int op = service.CurrentUserID();
    const int mode = service.Settings().VerifyMode();
    if (op <= 0 || mode == 3)
        return list;
    QSqlQuery q = service.Database().Run(pendingSql(mode, false), binds(mode, op));
    while (q.next()) {
        PendingChange c;
        // The column numbers follow the SELECT list in pendingSql and must move together with it.
        c.id = q.value(0).toInt();
        c.book = q.value(1).toInt();
        c.bookName = q.value(2).toString();
        c.state = q.value(3).toInt();
        c.maker = q.value(4).toString();
        c.makerName = q.value(5).toString();
        c.distributor = q.value(6).toString();
        c.begin = q.value(7).toString();
        c.madeAt = q.value(8).toString();
        list.append(c);
    }
    return list;
}
