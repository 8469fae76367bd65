#include "HostSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "kvIniFile.h"

QString HostExeIniPath()
{
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    return QDir(exe.absolutePath()).filePath(exe.completeBaseName() + ".ini");
}

int AccountDateStep()
{
    return TkvIniFile(HostExeIniPath()).ReadInteger("SysInfo", "AccountDateStep", 0);
}

QDate AccountDate()
{
    return QDate::currentDate().addDays(AccountDateStep());
}
