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

    // Administration from the command line (see HostAdminCommand): a new production database,
    // or one action of an administrator (or of an operator on his own password).
    QString initDb;        // --init-db FILE
    QString admin;         // the action: add-operator, disable-operator, enable-operator,
                           // reset-password, grant, grant-admin, revoke-admin, verify-mode,
                           // change-password, list-operators
    int target = 0;        // the operator the action is about
    QString name;          // --name of a new operator or of the first administrator
    bool administrator = false; // --administrator: the new operator is one
    int book = 0;          // --book of --grant
    QString rights;        // --rights of --grant: 0..7 or "none"
    int mode = 0;          // --verify-mode

    // True when the host answers on the command line and shows no window.
    bool CommandLineOnly() const { return help || !call.isEmpty() || !initDb.isEmpty() || !admin.isEmpty(); }
};

enum HostExit { ExitOk = 0, ExitRefused = 1, ExitUsage = 2, ExitDatabase = 3 };

#include "HostDatabase.h"

// The database the options name and how to open it: the default file is created with the demo
// data when missing; a file named with --db must exist.
QString DatabaseLocation(const HostOptions& options);
OpenMode DatabaseOpenMode(const HostOptions& options);

// The environment variables that carry the operator's password (for --call and administration)
// and a new password (--init-db, --add-operator, --reset-password, --change-password) when
// they are not typed at the terminal. A password is never an argument.
extern const char* const kPasswordVariable;
extern const char* const kNewPasswordVariable;

HostOptions ParseHostOptions(const QStringList& arguments); // arguments[0] is the program
QString HostUsage();
int RunHostCall(const HostOptions& options, QTextStream& out, QTextStream& err);
