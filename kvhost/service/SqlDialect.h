#pragma once
// What differs between the two databases the host runs on: SQLite (the embedded default) and
// PostgreSQL (a server for a team). The business SQL is one text for both; only the schema's
// types and triggers, where the schema version is kept, how a transaction begins, and how a
// failure reads differ, and they live here.
//
// Concurrency: on SQLite a changing message takes the file's write lock at BEGIN IMMEDIATE, so
// writers take turns. On PostgreSQL a changing message runs SERIALIZABLE: the server guarantees
// that the result is that of some order one after the other, and refuses a transaction that
// would break this with SQLSTATE 40001 (or 40P01 for a deadlock); the whole message is then run
// again from the start (see HostService). A reading message runs REPEATABLE READ READ ONLY: one
// snapshot, never refused.

#include <QString>
#include <QStringList>

#include "BusinessError.h"

class QSqlError;
struct DatabaseAddress;

enum class SqlBackend { Sqlite, PostgreSql };

// A message that lost a race on the server and may simply be run again (after the last try it
// is a database failure like any other).
class SerializationConflict : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

namespace SqlDialect {

const char* DriverName(SqlBackend backend);

// BEGIN for a message that changes data (write) or only reads.
QString BeginStatement(SqlBackend backend, bool write);

// How many times a message that lost a serialisation race is run again before the operator is
// told to retry.
constexpr int kMaxAttempts = 12;

// Runs f, a unit of work that opens and commits its own transaction, again from the start when
// it lost a serialisation race on the server (SQLite never throws the conflict), after a short
// random pause that grows with each try.
void PauseBeforeRetry(int attempt);
template <class F>
decltype(auto) RetryOnConflict(F&& f)
{
    for (int attempt = 1;; ++attempt) {
        try {
            return f();
        } catch (const SerializationConflict&) {
            if (attempt >= kMaxAttempts)
                throw;
            PauseBeforeRetry(attempt);
        }
    }
}

// Whether a failed statement lost a race that running the message again resolves.
bool IsSerializationConflict(SqlBackend backend, const QSqlError& error);

// PostgreSQL: the schema version lives in table kvhost_schema (one row); a database without
// it is new (0) when it has no tables, and not ours (-1) otherwise.
QString SchemaVersionTable();

// The statements that bring the schema from version `from` to from + 1, given the SQLite text
// of that version: PostgreSQL has its own text where the two must differ.
QStringList MigrationStatements(SqlBackend backend, int from, const char* sqliteText);

// Serialises first starts of several hosts on one new server database: held until the
// migration's transaction ends.
QString MigrationLockStatement();

// The Chinese text for a connection to a server that failed, from libpq's text.
QString DescribeConnectFailure(const DatabaseAddress& where, const QSqlError& error);

} // namespace SqlDialect
