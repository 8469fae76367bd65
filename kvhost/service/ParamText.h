#pragma once
// The parameter text of a business message: one XML element whose attributes carry the
// values. Attribute names are matched without regard to case (messages write both id and ID).
// Every read that fails throws BusinessError with a text naming the attribute.

#include <QDate>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

class ParamText {
public:
    // An empty text is allowed only when emptyAllowed (messages that carry no parameters).
    // root, when given, is the element the method's messages use (compared without regard to
    // case). Refused before the parser runs: texts over MaxBytes of UTF-8, more than
    // MaxAttributes attributes, characters XML 1.0 does not allow, entity and character
    // references other than the five predefined entities and references to allowed
    // characters. Refused after: document type declarations, child elements or text inside
    // the element, a second element, text beside it, an attribute named twice.
    static ParamText Parse(const QString& text, bool emptyAllowed = false, const QString& root = QString());

    static constexpr qsizetype MaxBytes = 1024 * 1024;
    static constexpr int MaxAttributes = 1000;

    bool Has(const QString& name) const;
    QString Text(const QString& name) const;            // required, may be empty
    QString Optional(const QString& name, const QString& fallback = QString()) const;
    // Throws unless the attribute, when present, has at most maxLength characters; label is
    // what the operator knows the value as.
    void RequireLength(const QString& name, int maxLength, const QString& label) const;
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
    const QString* find(const QString& name) const;

    QString m_root;
    QList<QPair<QString, QString>> m_attrs;
    QHash<QString, qsizetype> m_index; // lower-case name -> position in m_attrs
};
