/*
 * Carries a plug-in's calls to the registered host service and turns the answers into values and
 * record sets. Both BussinessMethod overloads go through Dispatch, which makes a missing host or a
 * thrown exception an ordinary failure code; callers can then pass the answer to XmlToRecordSet.
 * Separately, GetLibProcAddress turns a library name into a file name, picks the place to look and
 * lets Resolve load it. The pinned directory is the only state changed here.
 */
#include "Dllinterface.h"

#include "HostServices.h"
#include "RowsetXml.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <dlfcn.h>
#include <exception>

namespace {
const QString NoService = QStringLiteral("业务服务未注册");

int Dispatch(const QString& method, const QString& params, QString& answer, QString& error, bool wide)
{
    IHostServices* host = RegisteredHostServices();
    if (!host) {
        error = NoService;
        return -1;
    }
    try {
        return host->BusinessMethod(method, params, answer, error, wide);
    } catch (const std::exception& e) {
        // A failing host call is a failure result, never an exception through the caller.
        error = QStringLiteral("业务方法%1执行失败：%2").arg(method, QString::fromUtf8(e.what()));
        return -1;
    } catch (...) {
        error = QStringLiteral("业务方法%1执行失败").arg(method);
        return -1;
    }
}

// A function-local static is built on first use, so a directory pinned during static
// initialisation is kept too.
QString& PinnedDir()
{
    static QString dir;
    return dir;
}

void* Resolve(const QByteArray& path, const char* procName)
{
    // Already loaded: take that copy and give back the extra reference at once.
    if (void* h = dlopen(path.constData(), RTLD_NOW | RTLD_NOLOAD)) {
        void* sym = dlsym(h, procName);
        dlclose(h);
        return sym;
    }
    // First use: the library stays loaded, so the routine's address stays valid.
    void* h = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!h)
        return nullptr;
    // The handle is kept even when the routine is missing; later calls find the library loaded and
    // add no lasting reference.
    return dlsym(h, procName);
}
} // namespace

int BussinessMethod(const QByteArray& method, const QByteArray& params, Variant& result, QByteArray& error)
{
    QString answer, err;
    const int rc = Dispatch(QString::fromUtf8(method), QString::fromUtf8(params), answer, err, false);
    result = Variant(answer);
    error = err.toUtf8();
    return rc;
}

int BussinessMethod(const QString& method, const QString& params, Variant& result, QString& error)
{
    QString answer;
    // Dispatch itself writes error only on failure, so text from an earlier call could otherwise
    // survive a success.
    error.clear();
    const int rc = Dispatch(method, params, answer, error, true);
    result = Variant(answer);
    return rc;
}

RecordsetPtr XmlToRecordSet(const QString& xml, QString* error)
{
    if (error)
        error->clear();
    if (xml.trimmed().isEmpty())
        return nullptr;
    return ReadRowsetXml(xml, error);
}

RecordsetPtr XmlToRecordSet(const Variant& answer, QString* error)
{
    // No answer at all is not an error: nullptr comes back with error empty.
    if (answer.IsNullOrEmpty() || answer.IsArray()) {
        if (error)
            error->clear();
        return nullptr;
    }
    return XmlToRecordSet(answer.ToString(), error);
}

void XmlToRecordSet(const QString& xml, RecordsetPtr& recordset) { recordset = XmlToRecordSet(xml); }

QString UnreadableAnswerText(const QString& reason) { return QStringLiteral("主机的应答无法读取：") + reason; }

int CurrentUserID()
{
    const IHostServices* host = RegisteredHostServices();
    return host ? host->CurrentUserID() : -1;
}

int GetFormGrantFunc(const QWidget* window)
{
    const IHostServices* host = RegisteredHostServices();
    return host ? host->FormGrant(window) : 0;
}

qint64 Trunc(double value)
{
    // Casting a double beyond the 64-bit range is undefined, and 9.2e18 lies just under 2^63.
    // 45000.75 gives 45000 and -1.5 gives -1.
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18)
        return 0;
    return qint64(std::trunc(value));
}

// "kvSkin.DLL" and "kvSkin" both give "libkvSkin.so"; a name ending in .so gains the lib prefix
// only when it lacks it.
QString HostLibraryFileName(const QString& libraryName)
{
    QString base = libraryName;
    if (base.endsWith(QStringLiteral(".dll"), Qt::CaseInsensitive))
        base.chop(4);
    else if (base.endsWith(QStringLiteral(".so")))
        return base.startsWith(QStringLiteral("lib")) ? base : QStringLiteral("lib") + base;
    return QStringLiteral("lib") + base + QStringLiteral(".so");
}

void SetHostLibraryDir(const QString& dir) { PinnedDir() = dir; }

void* GetLibProcAddress(const QString& libraryName, const char* procName)
{
    if (libraryName.isEmpty() || !procName || !*procName)
        return nullptr;
    // Host libraries are file names, never paths: nothing outside the search places loads.
    if (libraryName.contains(u'/') || libraryName.contains(u'\\'))
        return nullptr;
    const QString file = HostLibraryFileName(libraryName);

    // A directory set in code wins over the environment variable, which is read afresh when
    // needed.
    QString pinned = PinnedDir();
    if (pinned.isEmpty())
        pinned = qEnvironmentVariable("KV_HOSTLIB_DIR");
    if (!pinned.isEmpty())
        return Resolve(QFile::encodeName(QDir(pinned).absoluteFilePath(file)), procName);

    if (QCoreApplication::instance()) {
        // A file found here settles the search: if it fails to load or lacks the routine, the
        // loader's path is not tried.
        const QString beside = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(file);
        if (QFileInfo::exists(beside))
            return Resolve(QFile::encodeName(beside), procName);
    }
    // With no slash in the name, dlopen searches the loader's own path.
    return Resolve(QFile::encodeName(file), procName);
}
