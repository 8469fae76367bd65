#pragma once
// Builds and reads the XML parameter texts of business methods: a document loaded from a
// seed text ("<Params/>"), attributes set on its elements in order (an attribute that is
// already there keeps its place and gets the new value), and the document's text as the
// parameter text to send ("<Params ID="1" ztbh="5"/>").

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

#include "Variant.h"

class TXMLOperator {
public:
    explicit TXMLOperator(const QString& xml);
    ~TXMLOperator();
    TXMLOperator(const TXMLOperator&) = delete;
    TXMLOperator& operator=(const TXMLOperator&) = delete;

    // False when the text did not parse or is no XML 1.0 (an attribute twice, an undeclared
    // entity, a character XML cannot carry, a declared encoding other than UTF-8 or UTF-16);
    // ParseError says why. Then every read gives Null and every write does nothing.
    bool IsValid() const;
    QString ParseError() const { return m_error; }

    // Sets the named attributes of the index-th element at the path ("" = the root element;
    // "a/b" = the b elements inside the a elements of the root) to the values: texts as they
    // are, Booleans as "1"/"0", numbers as their shortest decimal text, dates as their Variant
    // text; a character XML 1.0 cannot carry becomes U+FFFD (the rest of the value follows).
    // A non-empty text becomes the element's text. An element one past the last is appended.
    // False when the element cannot be found or made, or names and values differ in count.
    bool SetElement(const QString& path, const QStringList& names, const QList<Variant>& values,
                    const QString& text = QString(), int index = 0);
    bool SetElement(const QString& path, const QStringList& names, const QStringList& values,
                    const QString& text = QString(), int index = 0);

    // An attribute of the index-th element at the path as text; Null when it or the element
    // is missing.
    Variant GetElementAttr(const QString& path, const QString& name, int index = 0) const;

    // The document as one line without an XML declaration: the parameter text.
    QString XML() const;

    // One value of an argument list as a Variant.
    static Variant GetVarValue(const Variant& v) { return v; }

private:
    struct Doc;
    std::unique_ptr<Doc> m_doc;
    QString m_error;
};

// Attribute text for a format-built message: & < > " ' as their XML entities, tab and line
// breaks as character references, a character XML 1.0 cannot carry as U+FFFD.
QString XmlAttrEscape(const QString& text);
