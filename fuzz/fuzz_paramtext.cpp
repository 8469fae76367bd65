// The host reads every business message's parameter text from outside: no input may do more
// than refuse with a message, dates it accepts must read back from the texts it writes, and a
// value the client escapes into an attribute must arrive unchanged.
#include "BusinessError.h"
#include "ParamText.h"

#include <cstdint>
#include <cstdlib>

namespace {

// The attributes the service reads, in every reading form.
const char* const kNames[] = {"id", "ztbh", "verify", "Action", "begin", "end", "jgid", "zhlx", "nll",
                              "jxts", "njxts", "date", "FundID", "Param", "YWLB", "ZTBH"};

template <typename F>
void refusesOrReads(F&& read)
{
    try {
        read();
    } catch (const BusinessError& e) {
        if (e.Message().isEmpty())
            std::abort(); // refused without saying why
    }
}

void readEverything(const ParamText& p)
{
    for (const char* n : kNames) {
        const QString name = QString::fromLatin1(n);
        refusesOrReads([&] { (void)p.Text(name); });
        refusesOrReads([&] { (void)p.Integer(name); });
        refusesOrReads([&] { (void)p.Number(name); });
        refusesOrReads([&] { (void)p.Flag(name); });
        refusesOrReads([&] {
            const QDate d = p.Date(name);
            if (!d.isValid() || ParamText::ParseDate(d.toString(Qt::ISODate)) != d ||
                ParamText::ParseDate(d.toString(QStringLiteral("yyyyMMdd"))) != d)
                std::abort();
        });
        refusesOrReads([&] { (void)p.OptionalDate(name); });
    }
}

QString escaped(QString s)
{
    s.replace('&', QLatin1String("&amp;")).replace('<', QLatin1String("&lt;")).replace('>', QLatin1String("&gt;"));
    return s.replace('"', QLatin1String("&quot;")).replace('\'', QLatin1String("&apos;"));
}

// What an XML reader makes of a literal value: line ends become one line end, and tabs and
// line ends inside an attribute become blanks.
QString normalised(QString s)
{
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    for (QChar& c : s)
        if (c == u'\r' || c == u'\n' || c == u'\t')
            c = u' ';
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    // Any text as a whole message.
    for (bool emptyAllowed : {false, true})
        refusesOrReads([&] { readEverything(ParamText::Parse(text, emptyAllowed)); });

    // The same text as attribute values, escaped as the client escapes them.
    if (text.contains(QChar(0)))
        return 0; // XML cannot carry U+0000
    const QStringList values = text.split(QChar(u'|'));
    QString message = QStringLiteral("<Param");
    for (qsizetype i = 0; i < values.size() && i < 16; ++i)
        message += QStringLiteral(" a%1=\"%2\"").arg(i).arg(escaped(values[i]));
    message += QStringLiteral(" />");
    try {
        const ParamText p = ParamText::Parse(message);
        for (qsizetype i = 0; i < values.size() && i < 16; ++i)
            if (p.Text(QStringLiteral("a%1").arg(i)) != normalised(values[i]))
                std::abort();
    } catch (const BusinessError&) {
        // Characters XML 1.0 does not allow (control characters other than tab and line ends,
        // U+FFFE and U+FFFF, unpaired surrogates) cannot be sent: a refusal is right.
        for (char32_t c : text.toUcs4())
            if ((c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF ||
                (c >= 0xD800 && c <= 0xDFFF))
                return 0;
        std::abort();
    }
    return 0;
}
