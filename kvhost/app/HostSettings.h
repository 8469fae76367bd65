#pragma once
// Where the host keeps its configuration: the ini file beside the executable (section
// "SysInfo": "AccountDateStep", the days the account date lies after the database date) and the
// operator's own settings file (colours of the lists).

#include <QDate>
#include <QString>

// <exe dir>/<exe base name>.ini
QString HostExeIniPath();
// "AccountDateStep" of "SysInfo"; 0 when missing or not a number.
int AccountDateStep();
// The host's business date: today (the database's date) moved by AccountDateStep.
QDate AccountDate();
