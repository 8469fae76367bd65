// Outside texts that the host libraries read: ini files (the host's and the user's), the
// parameter texts a host hands back (TXMLOperator), and date texts. No input may crash them;
// an ini file saved from what was read must read back with the same keys and values.
#include "XMLOperator.h"
#include "XmlText.h"
#include "kvIniFile.h"
#include "ruZevUtils.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    TkvIniFile ini = TkvIniFile::FromBytes(bytes);
    const TkvIniFile again = TkvIniFile::FromBytes(ini.Text().toUtf8());
    const QStringList sections = ini.ReadSections();
    if (again.ReadSections() != sections)
        std::abort();
    for (const QString& s : sections)
        for (const QString& k : ini.ReadSection(s))
            if (again.ReadString(s, k, QStringLiteral("\x01")) != ini.ReadString(s, k, QStringLiteral("\x02")))
                std::abort();
    // A value written is the value read, whatever the text around it.
    const QString value = QString::fromUtf8(bytes.left(64)).trimmed();
    ini.WriteString(QStringLiteral("LastSelect"), QStringLiteral("Filter"), value);
    const TkvIniFile written = TkvIniFile::FromBytes(ini.Text().toUtf8());
    QString v = value;
    v.replace(u'\r', u' ').replace(u'\n', u' '); // the one change a value undergoes
    if (written.ReadString(QStringLiteral("LastSelect"), QStringLiteral("Filter"), QString()) != v)
        std::abort();

    const QString text = QString::fromUtf8(bytes);
    TXMLOperator xml(text);
    xml.GetElementAttr(QString(), QStringLiteral("ztbh"));
    xml.GetElementAttr(QStringLiteral("a/b"), QStringLiteral("x"), 1);
    // Every value comes back, with the characters XML cannot carry as U+FFFD; what is written
    // is XML 1.0, and so is a message built from a format.
    const QString attr = text.left(32);
    if (xml.SetElement(QString(), {QStringLiteral("id")}, QStringList{attr}, attr)) {
        const QString written = xml.XML();
        const TXMLOperator back(written);
        if (!XmlTextError(written.toUtf8(), true).isEmpty() || !back.IsValid()
            || back.GetElementAttr(QString(), QStringLiteral("id")).ToString() != XmlChars(attr))
            std::abort();
    }
    const TXMLOperator formatted(QStringLiteral("<P v=\"") + XmlAttrEscape(attr) + QStringLiteral("\"/>"));
    if (!formatted.IsValid() || formatted.GetElementAttr(QString(), QStringLiteral("v")).ToString() != XmlChars(attr))
        std::abort();
    kvStrToDateTime(text, 0);
    return 0;
}
