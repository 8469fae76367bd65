#include "HostSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "DateUtils.h"
#include "ruZevUtils.h"

QString HostExeIniPath()
{
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    return QDir(exe.absolutePath()).filePath(exe.completeBaseName() + ".ini");
}

QDate AccountDate(const QDate& databaseDay)
{
    // The plug-ins' rule, so the host's lists and the settings window start on the same day.
    return DateTimeToQDate(kvAccountDate(HostExeIniPath(), QDateToDateTime(databaseDay)));
}
