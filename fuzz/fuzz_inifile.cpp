// Ini files round trip: whatever a file holds, the text saved from it reads back with the same
// sections, keys and values, before and after writes of any value under any name.
#include "kvIniFile.h"

#include <cstdint>
#include <cstdlib>

namespace {
// Everything a reader can see of a file, in order.
QStringList State(const TkvIniFile& ini)
{
    QStringList out;
    for (const QString& s : ini.ReadSections()) {
        out << u'[' + s + u']';
        for (const QString& k : ini.ReadSection(s))
            out << k + u'=' + ini.ReadString(s, k, QStringLiteral("\x01"));
    }
    return out;
}

void CheckRoundTrip(const TkvIniFile& ini)
{
    const QStringList state = State(ini);
    const QByteArray saved = ini.Text().toUtf8();
    if (State(TkvIniFile::FromBytes(saved)) != state)
        std::abort();
    // The same text behind the byte-order mark a save may put in front of it.
    if (State(TkvIniFile::FromBytes("\xEF\xBB\xBF" + saved)) != state)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    TkvIniFile ini = TkvIniFile::FromBytes(bytes);
    CheckRoundTrip(ini);

    // The input's lines, taken three at a time, as section, key and value to write.
    const QStringList parts = QString::fromUtf8(bytes).split(u'\n');
    for (qsizetype i = 0; i + 2 < parts.size() && i < 30; i += 3) {
        const QString& section = parts[i];
        const QString& key = parts[i + 1];
        const QString& value = parts[i + 2];
        ini.WriteString(section, key, value);
        CheckRoundTrip(ini);
        // Under a plain name, the value comes back with its line breaks as blanks.
        ini.WriteString(section, QStringLiteral("Filter"), value);
        QString expected = value;
        expected.replace(u'\r', u' ');
        if (!section.contains(u'\r') && ini.ReadString(section, QStringLiteral("Filter"), QStringLiteral("\x01")) != expected)
            std::abort();
        CheckRoundTrip(ini);
    }
    if (!parts.isEmpty()) {
        ini.DeleteKey(parts.first(), QStringLiteral("Filter"));
        CheckRoundTrip(ini);
        ini.EraseSection(parts.first());
        CheckRoundTrip(ini);
    }
    return 0;
}
