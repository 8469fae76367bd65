#pragma once
// Ini files as the host keeps them: sections and keys compared without regard to case,
// comments, blank lines and order kept when a value is written, UTF-8 with a GBK fallback
// on reading. A broken or missing file reads as empty; it never stops the program.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The host's per-user settings file: <AppConfigLocation>/<application name>.ini.
QString IniFilename();
// Points IniFilename elsewhere (tests); an empty path restores the default.
void SetIniFilenameOverride(const QString& path);

class TkvIniFile {
public:
    explicit TkvIniFile(const QString& fileName);
    // A file's content without a file: reads as the file would; writes are not saved.
    static TkvIniFile FromBytes(const QByteArray& data);

    QString FileName() const { return m_fileName; }

    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    // The default when the key is absent or its text is no integer.
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;
    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    QStringList ReadSection(const QString& section) const; // keys in file order
    QStringList ReadSections() const;

    // Each write saves the file at once (atomically); false when it could not be saved, or
    // when the key or section name could not read back as itself (empty key, a key with '='
    // or a line break, one that starts like a comment or a section header).
    bool WriteString(const QString& section, const QString& key, const QString& value);
    bool WriteInteger(const QString& section, const QString& key, int value);
    bool WriteBool(const QString& section, const QString& key, bool value);
    bool DeleteKey(const QString& section, const QString& key);
    bool EraseSection(const QString& section);

    // The file's text as it would be saved.
    QString Text() const;

private:
    struct Line {
        QString raw;     // the line as read (kept for comments and unparsed lines)
        QString section; // for a section header: its name
        QString key;     // for a key line: its key (trimmed)
        QString value;   // for a key line: its value (trimmed, quotes removed)
        enum Kind { Other, Section, Key } kind = Other;
    };

    TkvIniFile() = default;
    void Load();
    void Parse(const QByteArray& data);
    bool Save() const;
    int FindSection(const QString& section) const;        // index of the header line or -1
    int SectionEnd(int headerIndex) const;                // index after its last line
    int FindKey(const QString& section, const QString& key) const;

    QString m_fileName;
    QList<Line> m_lines;
    QString m_newline = QStringLiteral("\n");
    bool m_bom = false;
};

// The host's first start: makes the settings file with the given sections (empty) when it does
// not exist yet, so that everything that only writes into an existing file (the remembered
// filter conditions) finds it. An existing file is left as it is. True when the file exists
// afterwards.
bool CreateIniFile(const QString& fileName, const QStringList& sections);

// Reads one integer; value keeps what it held when the file, section or key is missing or
// the text is no integer. True when a value was read.
bool ReadIniValue(const QString& fileName, const QString& section, const QString& key, int& value);
bool ReadIniValue(const QString& fileName, const QString& section, const QString& key, QString& value);
