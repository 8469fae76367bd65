#pragma once
// kvhost's command line: kvhost [--db PATH] [--user ID] [--call METHOD --params TEXT [--narrow]]
// With --call the host logs the operator in with the password in KVHOST_PASSWORD, answers one
// business method and exits: the answer on standard output
// (the result code when the method answers no rows), the error on standard error; exit status
// 0 answered, 1 refused by the business rules, 2 bad usage or log-in, 3 database unavailable or
// damaged.

#include <QString>
#include <QStringList>

class QTextStream;

struct HostOptions {
    QString database;      // empty: the default file in the operator's data directory
    int user = 0;          // windows: the operator chosen at log-in (0: the first); --call: who calls
    QString call;          // empty: start the windows
    QString params;
    bool narrow = false;
    bool help = false;
    QString error;         // set when the arguments do not read
};

enum HostExit { ExitOk = 0, ExitRefused = 1, ExitUsage = 2, ExitDatabase = 3 };

#include "HostDatabase.h"

// The database the options name and how to open it: the default file is created with the demo
// data when missing; a file named with --db must exist.
QString DatabaseLocation(const HostOptions& options);
OpenMode DatabaseOpenMode(const HostOptions& options);

// The environment variable that carries the operator's password for --call.
extern const char* const kPasswordVariable;

HostOptions ParseHostOptions(const QStringList& arguments); // arguments[0] is the program
QString HostUsage();
int RunHostCall(const HostOptions& options, QTextStream& out, QTextStream& err);
