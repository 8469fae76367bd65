#pragma once
// String lists as the forms and the list frame use them: lines with an optional object each,
// Name=Value items, line and delimited text, and change notification batched by
// BeginUpdate / EndUpdate.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

using TNotifyEvent = std::function<void(QObject* sender)>;

// An index outside the list: "List index out of bounds (5)".
class EStringListError : public std::out_of_range {
public:
    explicit EStringListError(const QString& message)
        : std::out_of_range(message.toStdString()), m_message(message) {}
    QString Message() const { return m_message; }
private:
    QString m_message;
};

// The list protocol. A derived list provides the storage (Get, Put, GetObject, PutObject,
// Count, Insert, Delete, Clear); everything else is built on those and notifies through
// Changing() / Changed().
class TStrings {
public:
    TStrings() = default;
    TStrings(const TStrings&) = delete;
    TStrings& operator=(const TStrings&) = delete;
    virtual ~TStrings() = default;

    // Storage.
    virtual int Count() const = 0;
    virtual QString Get(int index) const = 0;
    virtual void Put(int index, const QString& s);
    virtual void* GetObject(int index) const;
    virtual void PutObject(int index, void* object);
    virtual void Insert(int index, const QString& s) = 0;
    virtual void InsertObject(int index, const QString& s, void* object);
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;

    // Lines.
    virtual int Add(const QString& s);
    virtual int AddObject(const QString& s, void* object);
    void AddStrings(const TStrings& other);
    void AddStrings(const QStringList& lines);
    virtual void Assign(const TStrings& other);
    void Assign(const QStringList& lines);
    QString operator[](int index) const { return Get(index); }
    QString Strings(int index) const { return Get(index); }
    void* Objects(int index) const { return GetObject(index); }
    template <class T> T* ObjectAs(int index) const { return static_cast<T*>(GetObject(index)); }
    void Exchange(int a, int b);
    void Move(int from, int to);
    bool IsEmpty() const { return Count() == 0; }

    // Searches (ignoring case, as the list's users expect; -1 when absent).
    virtual int IndexOf(const QString& s) const;
    int IndexOfObject(const void* object) const;
    int IndexOfName(const QString& name) const;

    // Name=Value items.
    QString Names(int index) const;              // "" when the line has no separator
    QString Values(const QString& name) const;   // "" when absent
    void SetValue(const QString& name, const QString& value); // "" deletes the item
    QString ValueFromIndex(int index) const;
    void SetValueFromIndex(int index, const QString& value);

    // Whole text: one line per item, each ended by "\n" (Text); SetText splits on CR, LF, CRLF.
    QString Text() const;
    void SetText(const QString& text);
    // Delimited text: items joined by Delimiter, quoted with QuoteChar when they hold the
    // delimiter, the quote, or (unless StrictDelimiter) a blank.
    QString DelimitedText() const;
    void SetDelimitedText(const QString& text);
    // DelimitedText with "," and '"', never strict.
    QString CommaText() const;
    void SetCommaText(const QString& text);
    QStringList ToQStringList() const;
    bool Equals(const TStrings& other) const;

    // One OnChange at the outermost EndUpdate, and only when something changed.
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return m_updateCount; }

    QChar Delimiter = u',';
    QChar QuoteChar = u'"';
    QChar NameValueSeparator = u'=';
    bool StrictDelimiter = false;
    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;
    QObject* Sender = nullptr; // passed to the events (the owning control, if any)

protected:
    // A derived list calls Changing() before and Changed() after every modification.
    void Changing();
    void Changed();
    [[noreturn]] static void ListIndexError(int index);
    void CheckIndex(int index, int count) const
    {
        if (index < 0 || index >= count)
            ListIndexError(index);
    }

private:
    int m_updateCount = 0;
    bool m_changingSent = false;
    bool m_changedPending = false;
};

class TStringList : public TStrings {
public:
    TStringList() = default;
    explicit TStringList(const QStringList& lines);
    ~TStringList() override;

    int Count() const override { return static_cast<int>(m_items.size()); }
    QString Get(int index) const override;
    void Put(int index, const QString& s) override;
    void* GetObject(int index) const override;
    void PutObject(int index, void* object) override;
    void Insert(int index, const QString& s) override;
    void InsertObject(int index, const QString& s, void* object) override;
    void Delete(int index) override;
    void Clear() override;
    void Assign(const TStrings& other) override;
    using TStrings::Assign;
    void Sort(); // ignoring case, stable

    // When set, the list deletes the QObjects of its lines as they go (Delete, Clear,
    // Assign, destruction). Objects assigned in from another list are then owned here too,
    // so do not let two owning lists hold the same object.
    bool OwnsObjects = false;

private:
    struct Item {
        QString s;
        void* object = nullptr;
    };
    void freeObject(void* object);
    QList<Item> m_items;
};
