#pragma once
// The host framework's calls: business methods, answer conversion, the operator and his
// rights, and host routines looked up by library name.

#include <QByteArray>
#include <QString>

#include "Recordset.h"
#include "Variant.h"

class QWidget;

// One business method of the host, answered synchronously. Negative: failure, the reason in
// error (possibly empty); otherwise result holds the answer text (a rowset XML, or empty) and
// the return value is the method's result code. Without a registered host service the call
// fails with -1 and "业务服务未注册".
// The narrow overload takes and gives 8-bit texts (UTF-8); the host is told which was used.
int BussinessMethod(const QByteArray& method, const QByteArray& params, Variant& result, QByteArray& error);
int BussinessMethod(const QString& method, const QString& params, Variant& result, QString& error);

// The rows of an answer. nullptr for an empty text or one that is no rowset (error, when
// given, says why); an answer with columns but no rows gives an empty record set.
RecordsetPtr XmlToRecordSet(const QString& xml, QString* error = nullptr);
RecordsetPtr XmlToRecordSet(const Variant& answer, QString* error = nullptr);
void XmlToRecordSet(const QString& xml, RecordsetPtr& recordset);
// How an answer that does not read is told to the operator: "主机的应答无法读取：" and the reason.
QString UnreadableAnswerText(const QString& reason);

// The logged-in operator; -1 when no host service is registered.
int CurrentUserID();
// The operator's rights bits for a window (1 maintain, 2 delete, 4 verify); 0 without a host.
int GetFormGrantFunc(const QWidget* window);

// The whole part of a value, truncated toward zero (dates compared by day). Values that no
// 64-bit integer holds (and NaN) give 0.
qint64 Trunc(double value);

// A routine of a host library, or nullptr. "X.dll" means libX.so, looked for beside the host
// executable and then on the loader's path; the look-up runs at every call, so a library
// that is added or removed while the host runs is seen at the next call.
// The directory can be pinned (tests): SetHostLibraryDir, or the environment variable
// KV_HOSTLIB_DIR; then only that directory is searched.
void* GetLibProcAddress(const QString& libraryName, const char* procName);
void SetHostLibraryDir(const QString& dir); // empty: back to the default search
// The shared-object file name for a library name ("kvCommon.dll" -> "libkvCommon.so").
QString HostLibraryFileName(const QString& libraryName);
