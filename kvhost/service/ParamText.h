#pragma once
// The parameter text of a business message: one XML element whose attributes carry the
// values. Attribute names are matched without regard to case (messages write both id and ID).
// Every read that fails throws BusinessError with a text naming the attribute.

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>

class ParamText {
public:
    // An empty text is allowed only when emptyAllowed (messages that carry no parameters).
    static ParamText Parse(const QString& text, bool emptyAllowed = false);

    bool Has(const QString& name) const;
    QString Text(const QString& name) const;            // required, may be empty
    QString Optional(const QString& name, const QString& fallback = QString()) const;
    int Integer(const QString& name) const;             // required decimal integer
    double Number(const QString& name) const;           // required decimal number
    bool Flag(const QString& name) const;               // required "0" or "1"
    QDate Date(const QString& name) const;              // required yyyy-mm-dd or yyyymmdd
    QDate OptionalDate(const QString& name) const;      // "" gives a null QDate

    const QString& RootName() const { return m_root; }

    // Date texts the host accepts: "yyyy-mm-dd" (the client's date text), "yyyymmdd" (the list
    // query) and "yyyy/mm/dd"; nothing else.
    static QDate ParseDate(const QString& text);

private:
    QString m_root;
    QList<QPair<QString, QString>> m_attrs;
};
