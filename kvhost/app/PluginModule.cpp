#include "PluginModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <dlfcn.h>

PluginModule::PluginModule(QString fileName) : m_fileName(std::move(fileName)) {}

PluginModule::~PluginModule()
{
    // The library stays mapped: windows it created may still be alive while the application
    // object tears down, and their code lives in it.
}

QString PluginModule::Path() const
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(m_fileName);
}

bool PluginModule::Load()
{
    if (m_handle)
        return true;
    m_handle = dlopen(QFile::encodeName(Path()).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* why = dlerror();
        m_error = why ? QString::fromLocal8Bit(why) : QString("无法加载 %1").arg(Path());
        return false;
    }
    m_error.clear();
    return true;
}

void* PluginModule::Resolve(const char* name)
{
    if (!Load())
        return nullptr;
    dlerror();
    void* entry = dlsym(m_handle, name);
    if (!entry)
        m_error = QString("模块 %1 中没有入口 %2").arg(m_fileName, QString::fromLatin1(name));
    return entry;
}
