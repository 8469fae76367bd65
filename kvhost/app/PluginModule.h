#pragma once
// The interest-settings plug-in, loaded by file name from beside the executable the way the
// host loads its modules. Its entry points are looked up by name; a missing library or entry
// point is reported, never a crash.

#include <QString>

#include "kvSUBINTR.h" // the entry points' types

class PluginModule {
public:
    explicit PluginModule(QString fileName = QStringLiteral("libkvSUBINTR.so"));
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    // Loads the library once; false with the reason in Error() when it is not there.
    bool Load();
    bool Loaded() const { return m_handle != nullptr; }
    void* Resolve(const char* name); // nullptr when the entry point is missing
    QString Error() const { return m_error; }
    QString Path() const;

private:
    QString m_fileName;
    void* m_handle = nullptr;
    QString m_error;
};
