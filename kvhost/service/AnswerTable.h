#pragma once
// The rows a business method answers with, kept in a record set from the first row on, so that
// writing the rowset XML text that the plug-in reads is the only further step.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>

#include "Variant.h"

class _Recordset;

class AnswerTable {
public:
    enum Kind { Text, Integer, Number, Date, DateTime };
    struct Column {
        QString name;
        Kind kind;
    };

    explicit AnswerTable(const QList<Column>& columns);
    ~AnswerTable();
    AnswerTable(AnswerTable&&) noexcept;
    AnswerTable& operator=(AnswerTable&&) noexcept;

    // Values follow the columns; Variant::Null() is a Null field, dates are TDateTime values.
    void AddRow(const QList<Variant>& values);
    void Reserve(int rows);

    // Cell by cell, for long answers: a new row of Null fields, then its values.
    int NewRow();
    void SetNull(int row, int col);
    void SetInt(int row, int col, qint64 value);
    void SetNumber(int row, int col, double value);
    void SetDate(int row, int col, TDateTime value);
    void SetText(int row, int col, const QString& value);

    int RowCount() const;
    const _Recordset& Recordset() const { return *m_rs; }
    QString ToRowsetXml() const;

    static TDateTime ToDateTime(const QDate& d);
    static TDateTime ToDateTime(const QDateTime& dt);
    // "yyyy-mm-dd" as stored by the host; false for anything else.
    static bool IsoDateToDateTime(const QString& text, TDateTime& out);

private:
    std::unique_ptr<_Recordset> m_rs;
};
