#pragma once

// The command line of glimmerftp-cli taken apart: the options, the command
// and its operands, and the remote target named by a URL or by a stored site
// plus a path. Pure functions, no session.

#include "session/session_types.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

enum class CliCommand { Ls, Get, Put, Rm, Mkdir, Mv, Chmod };

// A remote path split into the folder the session changes to at log-in and
// the name in it. "/a/b/f.bin" -> "/a/b/" + "f.bin"; "/a/b/" (a folder, when
// the command takes one) -> "/a/" + "b" with isFolder; "/" -> "/" + "".
struct RemotePath {
    QString folder;  // starts and ends with "/"
    QString name;    // empty: the folder itself
    bool isFolder = false;
};

// Splits an already decoded path. folderMeant: the path names a folder
// (ls), so a missing trailing "/" is supplied.
RemotePath splitRemotePath(const QString& path, bool folderMeant);

struct CliOptions {
    CliCommand command = CliCommand::Ls;
    QStringList operands;  // as given, after the command word

    QString dataFile;                 // empty: the program's usual data file
    QString site;                     // --site=/Folder/Name
    std::optional<int> firewallType;  // sFirewallType: 0 direct, 1 passive, 2 proxy, 3 socks
    QString firewallHost;
    QString firewallPort;
    bool firewallGiven = false;
    std::optional<int> existsAction;  // sXferAction: 0 overwrite, 1 resume, 2 skip
    bool log = false;
    bool progress = false;
    bool help = false;
    bool version = false;
    QString netrcFile;  // --netrc-file=PATH; empty: ~/.netrc
    bool passwordStdin = false;
    std::optional<int> timeout;  // --timeout=SECONDS; 0 never
    int parallel = 2;            // --parallel=N: files transferred at once, 1 to 10
    bool keepTimes = true;       // --no-keep-times turns it off
    // --tls=off|auto|require|implicit; else the URL's scheme (ftpes://
    // require, ftps:// implicit) or the site's; else auto.
    std::optional<FtpTlsMode> tls;
    QList<QByteArray> trust;  // --trust=SHA256:<hex>, the digests

    // What the command works on, filled in by parseCliArguments.
    QString address;  // for a URL: "ftp://user:pass@host:port" without the path
    // The remote operand's path, percent-decoded; with --site it may be
    // relative to the site's remote folder (see resolveRemotePath).
    QString remotePath;
    QString localPath;  // get: the local folder; put: the local file or folder
    QString newName;    // mv
    QString mode;       // chmod
};

struct CliParse {
    std::optional<CliOptions> options;
    QString error;  // a usage error, for standard error; empty with options or help
};

// arguments: without the program name.
CliParse parseCliArguments(const QStringList& arguments);

QString cliUsage();
// "glimmerftp-cli <version>" and a line end.
QString cliVersionText();

// The remote operand as the command means it: a relative path (only with
// --site) is taken from siteFolder, or "/" when the site names none.
RemotePath resolveRemotePath(const CliOptions& options, const QString& siteFolder = QString());
