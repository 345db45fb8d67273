#pragma once

// Log-in names and passwords that never appear in the process list: a
// password read from standard input, or one from a netrc file for a URL that
// names none.

#include "cli/netrc.h"

#include <QString>

#include <optional>

// One line of standard input without its line end; on a terminal it asks
// "Password: " on standard error and does not echo. nullopt at end of input.
std::optional<QString> readPasswordFromStdin();

struct NetrcFileLookup {
    std::optional<NetrcEntry> entry;
    QString error;    // a named file could not be read
    QString warning;  // the file can be read by other users
};

// `path` (--netrc-file) or, when empty, ~/.netrc, which may be missing.
NetrcFileLookup lookupNetrcFile(const QString& path, const QString& host, const QString& user);

// "ftp://user:password@host[:port]" with both percent-encoded, so that any
// character survives the address field's parsing.
QString addressWithLogin(const QString& host, const QString& port, const QString& user, const QString& password);
