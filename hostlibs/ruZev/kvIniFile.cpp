#include "kvIniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>

namespace {
QString& IniOverride()
{
    static QString path;
    return path;
}

// Files larger than this are not settings files; they read as empty instead of filling memory.
constexpr qint64 MaxIniSize = 16 * 1024 * 1024;

// A file saved by an editor that added its own byte-order mark to one already there starts
// with several; all of them are the mark, none is part of the first line (else a section
// header would hide behind them and appear only after the next save, which writes one).
QString Decode(const QByteArray& data, bool& bom)
{
    QByteArrayView body(data);
    bom = false;
    while (body.startsWith("\xEF\xBB\xBF")) {
        body = body.sliced(3);
        bom = true;
    }
    const auto dropMarks = [&bom](QString text) {
        qsizetype n = 0;
        while (n < text.size() && text.at(n) == QChar(0xFEFF))
            ++n;
        if (n > 0)
            bom = true;
        return text.mid(n);
    };
    // ConvertInitialBom: the decoder keeps any mark it meets, so dropMarks sees every one.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(body);
    if (!utf8.hasError())
        return dropMarks(text);
    QStringDecoder gbk("GB18030", QStringDecoder::Flag::ConvertInitialBom);
    if (gbk.isValid()) {
        QString t = gbk.decode(body);
        if (!gbk.hasError())
            return dropMarks(t);
    }
    return dropMarks(QString::fromUtf8(body)); // replacement characters, but no loss of the readable part
}

// The file is UTF-8, which cannot hold half of a surrogate pair: such a character is written
// as U+FFFD, so that the value kept in memory is the one the file will give back.
QString Storable(QString v)
{
    for (qsizetype i = 0; i < v.size(); ++i) {
        const QChar c = v.at(i);
        if (c.isHighSurrogate() && i + 1 < v.size() && v.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            v[i] = QChar(QChar::ReplacementCharacter);
    }
    return v;
}

QString Unquote(const QString& v)
{
    if (v.size() >= 2 && ((v.startsWith(u'"') && v.endsWith(u'"')) || (v.startsWith(u'\'') && v.endsWith(u'\''))))
        return v.mid(1, v.size() - 2);
    return v;
}
} // namespace

QString IniFilename()
{
    if (!IniOverride().isEmpty())
        return IniOverride();
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QString app = QCoreApplication::applicationName();
    if (app.isEmpty())
        app = QStringLiteral("kvhost");
    return QDir(dir).filePath(app + QStringLiteral(".ini"));
}

void SetIniFilenameOverride(const QString& path) { IniOverride() = path; }

TkvIniFile::TkvIniFile(const QString& fileName) : m_fileName(fileName) { Load(); }

TkvIniFile TkvIniFile::FromBytes(const QByteArray& data)
{
    TkvIniFile ini;
    ini.Parse(data);
    return ini;
}

void TkvIniFile::Load()
{
    m_lines.clear();
    QFile f(m_fileName);
    if (m_fileName.isEmpty() || !f.open(QIODevice::ReadOnly) || f.size() > MaxIniSize)
        return;
    Parse(f.readAll());
}

void TkvIniFile::Parse(const QByteArray& data)
{
    m_lines.clear();
    const QString text = Decode(data, m_bom);
    if (text.contains(QStringLiteral("\r\n")))
        m_newline = QStringLiteral("\r\n");
    QStringList rows = text.split(u'\n');
    if (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast(); // the final line break
    QString current;
    for (QString row : rows) {
        if (row.endsWith(u'\r'))
            row.chop(1);
        Line line;
        line.raw = row;
        const QString t = row.trimmed();
        if (t.startsWith(u'[') && t.endsWith(u']')) {
            line.kind = Line::Section;
            line.section = t.mid(1, t.size() - 2).trimmed();
            current = line.section;
        } else if (!t.isEmpty() && !t.startsWith(u';') && !t.startsWith(u'#') && t.contains(u'=')) {
            const int eq = t.indexOf(u'=');
            line.kind = Line::Key;
            line.section = current;
            line.key = t.left(eq).trimmed();
            line.value = Unquote(t.mid(eq + 1).trimmed());
        }
        m_lines.append(line);
    }
}

QString TkvIniFile::Text() const
{
    QString out;
    for (const Line& l : m_lines) {
        out += l.raw;
        out += m_newline;
    }
    return out;
}

bool TkvIniFile::Save() const
{
    if (m_fileName.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(m_fileName).absolutePath());
    QSaveFile f(m_fileName);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (m_bom)
        f.write("\xEF\xBB\xBF");
    f.write(Text().toUtf8());
    return f.commit();
}

// Names are looked up as reading stores them: without the blanks around them.
int TkvIniFile::FindSection(const QString& section) const
{
    const QString name = section.trimmed();
    for (int i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].kind == Line::Section
            && m_lines[i].section.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TkvIniFile::SectionEnd(int headerIndex) const
{
    int i = headerIndex + 1;
    while (i < m_lines.size() && m_lines[i].kind != Line::Section)
        ++i;
    return i;
}

int TkvIniFile::FindKey(const QString& section, const QString& key) const
{
    const int h = FindSection(section);
    if (h < 0)
        return -1;
    const QString name = key.trimmed();
    const int end = SectionEnd(h);
    for (int i = h + 1; i < end; ++i)
        if (m_lines[i].kind == Line::Key && m_lines[i].key.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString TkvIniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const int i = FindKey(section, key);
    return i < 0 ? defaultValue : m_lines[i].value;
}

int TkvIniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const
{
    const int i = FindKey(section, key);
    if (i < 0)
        return defaultValue;
    bool ok = false;
    const QString v = m_lines[i].value;
    int n = v.toInt(&ok);
    if (!ok && (v.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive) || v.startsWith(u'$')))
        n = v.mid(v.startsWith(u'$') ? 1 : 2).toInt(&ok, 16);
    return ok ? n : defaultValue;
}

bool TkvIniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const
{
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool TkvIniFile::SectionExists(const QString& section) const { return FindSection(section) >= 0; }

bool TkvIniFile::ValueExists(const QString& section, const QString& key) const
{
    return FindKey(section, key) >= 0;
}

QStringList TkvIniFile::ReadSection(const QString& section) const
{
    QStringList keys;
    const int h = FindSection(section);
    if (h < 0)
        return keys;
    const int end = SectionEnd(h);
    for (int i = h + 1; i < end; ++i)
        if (m_lines[i].kind == Line::Key)
            keys.append(m_lines[i].key);
    return keys;
}

QStringList TkvIniFile::ReadSections() const
{
    QStringList names;
    for (const Line& l : m_lines)
        if (l.kind == Line::Section)
            names.append(l.section);
    return names;
}

bool TkvIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    // A name that would read back as something else (a comment, a section header, another
    // key) is refused rather than written as a line that means something different.
    const QString k = key.trimmed();
    const QString sec = section.trimmed();
    if (k.isEmpty() || k.contains(u'=') || k.startsWith(u'[') || k.startsWith(u';') || k.startsWith(u'#')
        || k.startsWith(QChar(0xFEFF)) // a first line's mark is taken for the file's
        || k.contains(u'\r') || k.contains(u'\n') || sec.contains(u'\r') || sec.contains(u'\n')
        || k != Storable(k) || sec != Storable(sec))
        return false;
    // Line breaks would split the value into lines of their own.
    QString v = Storable(value);
    v.replace(u'\r', u' ').replace(u'\n', u' ');
    // Reading trims the value and drops one pair of surrounding quotes; a value that either
    // would change is written inside a pair of quotes, so it reads back as it was.
    const bool quoted = v.size() >= 2 && v.front() == v.back() && (v.front() == u'"' || v.front() == u'\'');
    const QString written = quoted || v != v.trimmed() ? u'"' + v + u'"' : v;
    Line line;
    line.kind = Line::Key;
    line.key = k;
    line.value = v;
    line.raw = k + u'=' + written;
    const int i = FindKey(sec, k);
    if (i >= 0) {
        line.section = m_lines[i].section;
        line.key = m_lines[i].key; // keep the key as the file spells it
        line.raw = line.key + u'=' + written;
        m_lines[i] = line;
        return Save();
    }
    int h = FindSection(sec);
    if (h < 0) {
        // A new section goes at the end, set off by a blank line.
        if (!m_lines.isEmpty() && !m_lines.last().raw.trimmed().isEmpty())
            m_lines.append(Line{});
        Line header;
        header.kind = Line::Section;
        header.section = sec;
        header.raw = u'[' + sec + u']';
        m_lines.append(header);
        h = int(m_lines.size()) - 1;
    }
    line.section = m_lines[h].section;
    int at = SectionEnd(h);
    while (at > h + 1 && m_lines[at - 1].kind == Line::Other && m_lines[at - 1].raw.trimmed().isEmpty())
        --at; // before the blank lines that separate it from the next section
    m_lines.insert(at, line);
    return Save();
}

bool TkvIniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    return WriteString(section, key, QString::number(value));
}

bool TkvIniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    return WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TkvIniFile::DeleteKey(const QString& section, const QString& key)
{
    const int i = FindKey(section, key);
    if (i < 0)
        return true;
    m_lines.removeAt(i);
    return Save();
}

bool TkvIniFile::EraseSection(const QString& section)
{
    const int h = FindSection(section);
    if (h < 0)
        return true;
    m_lines.remove(h, SectionEnd(h) - h);
    return Save();
}

bool CreateIniFile(const QString& fileName, const QStringList& sections)
{
    if (fileName.isEmpty())
        return false;
    if (QFileInfo::exists(fileName))
        return true;
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QByteArray text;
    for (const QString& s : sections) {
        if (!text.isEmpty())
            text += '\n';
        text += '[' + s.trimmed().toUtf8() + "]\n";
    }
    // QSaveFile: a second host starting at the same moment sees either no file or a whole one.
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(text);
    return f.commit();
}

bool ReadIniValue(const QString& fileName, const QString& section, const QString& key, int& value)
{
    const TkvIniFile ini(fileName);
    if (!ini.ValueExists(section, key))
        return false;
    bool ok = false;
    const int n = ini.ReadString(section, key, QString()).toInt(&ok);
    if (ok)
        value = n;
    return ok;
}

bool ReadIniValue(const QString& fileName, const QString& section, const QString& key, QString& value)
{
    const TkvIniFile ini(fileName);
    if (!ini.ValueExists(section, key))
        return false;
    value = ini.ReadString(section, key, QString());
    return true;
}
