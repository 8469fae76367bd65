#pragma once
// Administration from the command line: kvhost --init-db FILE creates an empty production
// database with one administrator; the actions of HostOptions::admin change operators, rights
// and the verification mode, or the caller's own password. Passwords come from the terminal
// (typed without echo, new ones twice) or from the environment variables of HostCommandLine,
// never from the arguments. Exit status as for --call: 0 done, 1 refused, 2 usage or log-in,
// 3 database unavailable or damaged.

#include <QString>
#include <functional>
#include <optional>

#include "HostCommandLine.h"

class QTextStream;

// Asks for a secret at the terminal; no value when there is no terminal to ask at.
using SecretPrompt = std::function<std::optional<QString>(const QString& prompt)>;

// The real terminal: the prompt on standard error, the answer read without echo.
std::optional<QString> TerminalSecret(const QString& prompt);

int RunHostAdmin(const HostOptions& options, QTextStream& out, QTextStream& err, const SecretPrompt& prompt);
