#pragma once
// The rows a business method answers with, before they become the rowset XML text that the
// plug-in's record sets read.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include "Variant.h"

class AnswerTable {
public:
    enum Kind { Text, Integer, Number, Date, DateTime };
    struct Column {
        QString name;
        Kind kind;
    };

    explicit AnswerTable(QList<Column> columns) : m_columns(std::move(columns)) {}

    // Values follow the columns; Variant::Null() is a Null field, dates are TDateTime values.
    void AddRow(QList<Variant> values) { m_rows.append(std::move(values)); }
    void Reserve(qsizetype rows) { m_rows.reserve(rows); }

    const QList<Column>& Columns() const { return m_columns; }
    const QList<QList<Variant>>& Rows() const { return m_rows; }
    qsizetype RowCount() const { return m_rows.size(); }

    QString ToRowsetXml() const;

    static Variant TextOrNull(const QVariant& v);
    static Variant DateOrNull(const QString& isoDate); // "yyyy-mm-dd" or null/empty
    static TDateTime ToDateTime(const QDate& d);
    static TDateTime ToDateTime(const QDateTime& dt);

private:
    QList<Column> m_columns;
    QList<QList<Variant>> m_rows;
};
