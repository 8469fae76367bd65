#pragma once
// Where the host keeps its configuration: the ini file beside the executable (section
// "SysInfo": "AccountDateStep", the days the account date lies after the database date) and the
// operator's own settings file (colours of the lists).

#include <QDate>
#include <QString>

// <exe dir>/<exe base name>.ini
QString HostExeIniPath();
// The host's business date: the database's day (the host's database runs on this machine:
// today) moved by "AccountDateStep"; a step beyond ten years, not a whole number or leading
// past the last showable date counts as 0, as in the plug-ins.
QDate AccountDate(const QDate& databaseDay = QDate::currentDate());
