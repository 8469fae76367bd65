#pragma once
// A host service on a fresh database (a file, or a server database when the run tests
// PostgreSQL) with a small, known data set, and helpers that
// send messages the way the plug-in does and read the answers back as record sets.

#include <QMap>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "HostDatabase.h"
#include "HostService.h"
#include "OperatorDirectory.h"
#include "PasswordHash.h"
#include "ReferenceData.h"
#include "Recordset.h"
#include "RowsetXml.h"
#include "TestDatabase.h"
#include <QTest>

struct Reply {
    int code = 0;
    QString result;
    QString error;
    bool ok() const { return code >= 0; }
};

// Operators: 1 maker (maintain + delete), 2 checker (verify), 3 supervisor (all), 4 viewer
// (none). Books 5 and 6; operator 1 cannot see book 6. Distributors D1, D2 and the
// direct-sales channel D3. Subjects of both books: 1221.03 debit leaf, 6011.02 credit leaf,
// 1221 debit non-leaf; book 6 also has 1002.09 (debit leaf) that book 5 lacks.
class HostFixture {
public:
    explicit HostFixture(int verifyMode = 2);

    static void Populate(HostService& service, int verifyMode);

    HostService& Service() { return *m_service; }
    QString DatabasePath() const { return m_path; }
    void SetMode(int verifyMode);

    Reply Call(int user, const QString& method, const QString& params);
    // The save message as the edit dialog writes it; fields override the defaults by name.
    static QString SaveMessage(int id, bool verify, const QMap<QString, QString>& fields = {});
    static QString Key(const char* seed, int id, int book, int verify = -1);

    int AddSetting(int user, const QMap<QString, QString>& fields = {});
    int State(int id);                  // -1 when the setting is gone
    int Count(const QString& table);
    RecordsetPtr View(int user, int id, bool verify);
    RecordsetPtr List(int user, int book, const QString& date, bool verify);

    static QString Escape(const QString& text);
    static RecordsetPtr Rows(const QString& xml);

private:
    TestDatabase m_database; // the file, or the server database of a PostgreSQL run
    QString m_path;
    std::unique_ptr<HostService> m_service;
};


inline HostFixture::HostFixture(int verifyMode)
{
    m_path = m_database.Location();
    m_service = std::make_unique<HostService>(m_path, false);
    Populate(*m_service, verifyMode);
}

inline void HostFixture::Populate(HostService& service, int verifyMode)
{
    HostDatabase& db = service.Database();
    db.Run("INSERT INTO books (l_id, vc_name) VALUES (5, '基金五号'), (6, '基金六号')");
    db.Run("INSERT INTO distributors VALUES ('D1', '甲银行'), ('D2', '乙证券'), ('D3', '直销中心')");
    for (int book : {5, 6}) {
        db.Run("INSERT INTO subjects (l_ztbh, vc_code, vc_name, l_jdfx, l_leaf) VALUES "
               "(?, '1221.03', '应收利息_申购款', 1, 1), (?, '6011.02', '利息收入_申购款', 2, 1), "
               "(?, '1221', '应收利息', 1, 0)",
               {book, book, book});
    }
    db.Run("INSERT INTO subjects (l_ztbh, vc_code, vc_name, l_jdfx, l_leaf) VALUES "
           "(6, '1002.09', '银行存款_六号', 1, 1)");
    db.Run("INSERT INTO operators (l_id, vc_name) VALUES (1, '制单员'), (2, '复核员'), (3, '主管'), (4, '查询员')");
    db.Run("INSERT INTO book_rights VALUES (1, 5, 3), (2, 5, 4), (3, 5, 7), (4, 5, 0), (2, 6, 4), (3, 6, 7)");
    db.Run("INSERT INTO form_rights VALUES (3, 'QDialog', 7)");
    db.Run("INSERT INTO sys_params (l_fundid, vc_param, vc_value) VALUES (0, 'JCSZ_SUBINTSZSFFH', ?)",
           {QString::number(verifyMode)});
    // One Argon2id hash per test program: every fixture would otherwise spend a tenth of a
    // second on it.
    static const QString hash = PasswordHash::Hash("secret-1");
    db.Run("UPDATE operators SET vc_hash = ? WHERE l_id = 1", {hash});
}

inline void HostFixture::SetMode(int verifyMode)
{
    m_service->Database().Run("UPDATE sys_params SET vc_value = ? WHERE vc_param = 'JCSZ_SUBINTSZSFFH'",
                              {QString::number(verifyMode)});
}

inline Reply HostFixture::Call(int user, const QString& method, const QString& params)
{
    Reply r;
    m_service->SetCurrentUser(user);
    r.code = m_service->BusinessMethod(method, params, r.result, r.error, true);
    return r;
}

inline QString HostFixture::Escape(const QString& text)
{
    QString s = text;
    s.replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;").replace('"', "&quot;").replace('\'', "&apos;");
    return s;
}

inline QString HostFixture::SaveMessage(int id, bool verify, const QMap<QString, QString>& fields)
{
    const QList<QPair<QString, QString>> defaults{
        {"ztbh", "5"},       {"begin", "2024-01-01"}, {"end", ""},          {"jgid", "ALL"},
        {"zhlx", "1"},       {"jfkm", "1221.03"},     {"dfkm", "6011.02"},  {"nll", "1.5"},
        {"jxts", "1"},       {"jxlx", "1"},           {"njxts", "360"},     {"VC_ZTMC", "基金五号"},
        {"JGMC", "通用配置"}, {"JXLXMC", "申购"}};
    QString text = QString("<Param ID=\"%1\" verify=\"%2\"").arg(id).arg(verify ? 1 : 0);
    for (const auto& [name, value] : defaults)
        text += QString(" %1=\"%2\"").arg(name, Escape(fields.value(name, value)));
    return text + " />";
}

inline QString HostFixture::Key(const char* seed, int id, int book, int verify)
{
    QString text = QString("<%1").arg(QString::fromLatin1(seed));
    if (verify >= 0)
        text += QString(" verify=\"%1\"").arg(verify);
    return text + QString(" id=\"%1\" ztbh=\"%2\"/>").arg(id).arg(book);
}

inline int HostFixture::AddSetting(int user, const QMap<QString, QString>& fields)
{
    const bool verify = m_service->Reference().ParamValue(0, "JCSZ_SUBINTSZSFFH", "3") != "3";
    const Reply r = Call(user, "Add_SUBINTR_Item", SaveMessage(0, verify, fields));
    if (!r.ok())
        qWarning("Add_SUBINTR_Item refused: %s", qPrintable(r.error));
    return r.code;
}

inline int HostFixture::State(int id)
{
    const QVariant v = m_service->Database().Scalar("SELECT l_state FROM subintr WHERE l_id = ?", {id});
    return v.isValid() ? v.toInt() : -1;
}

inline int HostFixture::Count(const QString& table)
{
    return m_service->Database().Scalar(QString("SELECT COUNT(*) FROM %1").arg(table)).toInt();
}

inline RecordsetPtr HostFixture::Rows(const QString& xml)
{
    QString error;
    RecordsetPtr rs = ReadRowsetXml(xml, &error);
    if (!rs)
        qWarning("answer does not read: %s", qPrintable(error));
    return rs;
}

inline RecordsetPtr HostFixture::View(int user, int id, bool verify)
{
    const Reply r = Call(user, "View_SUBINTR_Item",
                         QString("<Params ID=\"%1\" ztbh=\"5\" verify=\"%2\"%3/>")
                             .arg(id)
                             .arg(verify ? 1 : 0)
                             .arg(verify ? " Action=\"View\"" : ""));
    if (!r.ok())
        qWarning("View_SUBINTR_Item refused: %s", qPrintable(r.error));
    return r.ok() ? Rows(r.result) : nullptr;
}

inline RecordsetPtr HostFixture::List(int user, int book, const QString& date, bool verify)
{
    const Reply r = Call(user, "Get_SUBINTR_List",
                         QString("<param ztbh=\"%1\" date=\"%2\" verify=\"%3\"/>").arg(book).arg(date).arg(verify ? 1 : 0));
    if (!r.ok())
        qWarning("Get_SUBINTR_List refused: %s", qPrintable(r.error));
    return r.ok() ? Rows(r.result) : nullptr;
}
