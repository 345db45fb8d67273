#include "cli/cli_options.h"

#include "session/address.h"
#include "store/program_data.h"

#include <QUrl>

#include <algorithm>

namespace {

struct CommandShape {
    const char* word;
    CliCommand command;
    int operands;
};

constexpr CommandShape kCommands[] = {
    {"ls", CliCommand::Ls, 1},       {"get", CliCommand::Get, 2},     {"put", CliCommand::Put, 2},
    {"rm", CliCommand::Rm, 1},       {"mkdir", CliCommand::Mkdir, 1}, {"mv", CliCommand::Mv, 2},
    {"chmod", CliCommand::Chmod, 2},
};

// Which operand is the remote one.
int remoteOperand(CliCommand command)
{
    switch (command) {
    case CliCommand::Put:
    case CliCommand::Chmod:
        return 1;
    default:
        return 0;
    }
}

bool optionValue(const QString& arg, const char* name, QString& value)
{
    const QString prefix = QLatin1String(name) + QLatin1Char('=');
    if (!arg.startsWith(prefix))
        return false;
    value = arg.mid(prefix.size());
    return true;
}

CliParse usageError(const QString& text)
{
    CliParse out;
    out.error = text;
    return out;
}

// Splits "ftp://user:pass@host:port/path" the way the address field is taken
// apart: the path begins at the first "/" after the scheme, so a password
// holding "/" has to be written "%2F".
bool splitUrl(const QString& url, QString& address, QString& path)
{
    const int scheme = int(url.indexOf(QStringLiteral("://")));
    const QString name = scheme < 0 ? QString() : url.left(scheme).toLower();
    if (name != QLatin1String("ftp") && name != QLatin1String("ftps") && name != QLatin1String("ftpes"))
        return false;
    const int slash = int(url.indexOf(QLatin1Char('/'), scheme + 3));
    address = slash < 0 ? url : url.left(slash);
    if (address.size() == scheme + 3)
        return false;  // no host
    // The controller turns "%20" into blanks before anything else; the path
    // is decoded in full, so any name can be written.
    path = slash < 0 ? QStringLiteral("/") : QUrl::fromPercentEncoding(url.mid(slash).toUtf8());
    return true;
}

}  // namespace

RemotePath splitRemotePath(const QString& path, bool folderMeant)
{
    QString p = path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
    RemotePath out;
    if (folderMeant) {
        out.folder = p.endsWith(QLatin1Char('/')) ? p : p + QLatin1Char('/');
        out.isFolder = true;
        return out;
    }
    if (p.endsWith(QLatin1Char('/'))) {
        out.isFolder = true;
        while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
            p.chop(1);
    }
    const int cut = int(p.lastIndexOf(QLatin1Char('/')));
    out.folder = p.left(cut + 1);
    out.name = p.mid(cut + 1);
    if (out.name.isEmpty())
        out.isFolder = true;  // "/" itself
    return out;
}

RemotePath resolveRemotePath(const CliOptions& options, const QString& siteFolder)
{
    QString path = options.remotePath;
    if (!path.startsWith(QLatin1Char('/'))) {
        QString base = siteFolder.isEmpty() ? QStringLiteral("/") : siteFolder;
        if (!base.endsWith(QLatin1Char('/')))
            base += QLatin1Char('/');
        path = base + path;
    }
    switch (options.command) {
    case CliCommand::Ls:
    case CliCommand::Put:
        return splitRemotePath(path, true);
    case CliCommand::Mkdir: {
        RemotePath out = splitRemotePath(path, false);
        out.isFolder = true;
        return out;
    }
    default:
        return splitRemotePath(path, false);
    }
}

CliParse parseCliArguments(const QStringList& arguments)
{
    CliOptions o;
    QStringList words;
    bool optionsEnded = false;
    for (const QString& arg : arguments) {
        QString value;
        if (optionsEnded || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            words << arg;
        } else if (arg == QLatin1String("--")) {
            optionsEnded = true;
        } else if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            o.help = true;
        } else if (arg == QLatin1String("--version")) {
            o.version = true;
        } else if (arg == QLatin1String("--password-stdin")) {
            o.passwordStdin = true;
        } else if (optionValue(arg, "--netrc-file", value)) {
            if (value.isEmpty())
                return usageError(QStringLiteral("--netrc-file needs a file name"));
            o.netrcFile = value;
        } else if (optionValue(arg, "--timeout", value)) {
            bool ok = false;
            const int seconds = value.toInt(&ok);
            if (!ok || seconds < 0 || seconds > 86400)
                return usageError(QStringLiteral("--timeout must be a number of seconds (0 for none)"));
            o.timeout = seconds;
        } else if (optionValue(arg, "--parallel", value)) {
            bool ok = false;
            const int n = value.toInt(&ok);
            if (!ok || n < 1 || n > ProgramData::MaxSimultaneousTransfers)
                return usageError(QStringLiteral("--parallel must be a number of simultaneous transfers from 1 to %1")
                                      .arg(ProgramData::MaxSimultaneousTransfers));
            o.parallel = n;
        } else if (optionValue(arg, "--tls", value)) {
            FtpTlsMode mode;
            if (!parseTlsMode(value, &mode))
                return usageError(QStringLiteral("--tls must be off, auto, require or implicit"));
            o.tls = mode;
        } else if (optionValue(arg, "--trust", value)) {
            const QByteArray digest = parseFingerprint(value);
            if (digest.isEmpty())
                return usageError(QStringLiteral("--trust must be SHA256: and 64 hexadecimal digits"));
            o.trust << digest;
        } else if (arg == QLatin1String("--no-keep-times")) {
            o.keepTimes = false;
        } else if (arg == QLatin1String("--log")) {
            o.log = true;
        } else if (arg == QLatin1String("--progress")) {
            o.progress = true;
        } else if (optionValue(arg, "--data-file", value)) {
            if (value.isEmpty())
                return usageError(QStringLiteral("--data-file needs a file name"));
            o.dataFile = value;
        } else if (optionValue(arg, "--site", value)) {
            if (value.isEmpty())
                return usageError(QStringLiteral("--site needs a site path such as /Folder/Name"));
            o.site = value;
        } else if (optionValue(arg, "--mode", value)) {
            static const QStringList modes = {QStringLiteral("direct"), QStringLiteral("passive"),
                                              QStringLiteral("proxy"), QStringLiteral("socks")};
            const int type = int(modes.indexOf(value));
            if (type < 0)
                return usageError(QStringLiteral("--mode must be direct, passive, proxy or socks"));
            o.firewallType = type;
        } else if (optionValue(arg, "--firewall", value)) {
            const int colon = int(value.lastIndexOf(QLatin1Char(':')));
            bool numeric = false;
            const int port = colon > 0 ? value.mid(colon + 1).toInt(&numeric) : 0;
            if (!numeric || port < 1 || port > 65535)
                return usageError(QStringLiteral("--firewall must be HOST:PORT"));
            o.firewallHost = value.left(colon);
            o.firewallPort = QString::number(port);
            o.firewallGiven = true;
        } else if (optionValue(arg, "--exists", value)) {
            static const QStringList actions = {QStringLiteral("overwrite"), QStringLiteral("resume"),
                                                QStringLiteral("skip")};
            const int action = int(actions.indexOf(value));
            if (action < 0)
                return usageError(QStringLiteral("--exists must be overwrite, resume or skip"));
            o.existsAction = action;
        } else {
            return usageError(QStringLiteral("unknown option: ") + arg);
        }
    }
    if (o.help || o.version) {
        CliParse out;
        out.options = o;
        return out;
    }
    if (words.isEmpty())
        return usageError(QStringLiteral("no command given"));

    const QString word = words.takeFirst();
    const CommandShape* shape = nullptr;
    for (const CommandShape& c : kCommands)
        if (word == QLatin1String(c.word))
            shape = &c;
    if (!shape)
        return usageError(QStringLiteral("unknown command: ") + word);
    o.command = shape->command;
    if (words.size() != shape->operands)
        return usageError(word + QStringLiteral(" takes ") + QString::number(shape->operands) +
                          (shape->operands == 1 ? QStringLiteral(" operand") : QStringLiteral(" operands")));
    o.operands = words;

    const QString remote = words[remoteOperand(o.command)];
    if (!o.site.isEmpty()) {
        if (remote.contains(QStringLiteral("://")))
            return usageError(QStringLiteral("with --site give a remote path, not a URL"));
        o.remotePath = remote;
    } else if (!splitUrl(remote, o.address, o.remotePath)) {
        return usageError(QStringLiteral("not an ftp://, ftpes:// or ftps:// URL: ") + remote);
    } else if (o.passwordStdin && splitAddress(o.address).hasPassword) {
        return usageError(QStringLiteral("--password-stdin and a password in the URL: give only one"));
    }

    switch (o.command) {
    case CliCommand::Get:
        o.localPath = words[1];
        break;
    case CliCommand::Put:
        o.localPath = words[0];
        break;
    case CliCommand::Mv:
        o.newName = words[1];
        if (o.newName.isEmpty())
            return usageError(QStringLiteral("mv needs a new name"));
        break;
    case CliCommand::Chmod:
        o.mode = words[0];
        if (o.mode.isEmpty() || o.mode.size() > 4 ||
            !std::all_of(o.mode.begin(), o.mode.end(), [](QChar c) { return c >= u'0' && c <= u'7'; }))
            return usageError(QStringLiteral("chmod needs an octal mode such as 644"));
        break;
    default:
        break;
    }
    if ((o.command == CliCommand::Mkdir || o.command == CliCommand::Mv || o.command == CliCommand::Chmod ||
         o.command == CliCommand::Rm) &&
        resolveRemotePath(o, QStringLiteral("/")).name.isEmpty())
        return usageError(word + QStringLiteral(" needs a remote name, not the root folder"));

    CliParse out;
    out.options = o;
    return out;
}

QString cliVersionText() { return QStringLiteral("glimmerftp-cli " GLIMMER_VERSION "\n"); }

QString cliUsage()
{
    return QStringLiteral(
        "Usage:\n"
        "  glimmerftp-cli [options] ls    <url>                 list a remote folder\n"
        "  glimmerftp-cli [options] get   <url> <local-folder>  download a file, or a folder tree when <url> ends in "
        "\"/\"\n"
        "  glimmerftp-cli [options] put   <local-path> <url>    upload a file or a folder tree into the remote folder "
        "<url>\n"
        "  glimmerftp-cli [options] rm    <url>                 delete a remote file, or a folder tree when <url> ends "
        "in \"/\"\n"
        "  glimmerftp-cli [options] mkdir <url>\n"
        "  glimmerftp-cli [options] mv    <url> <new-name>\n"
        "  glimmerftp-cli [options] chmod <mode> <url>\n"
        "\n"
        "<url> is ftp://[user[:password]@]host[:port]/path, or with --site a path on the stored site.\n"
        "ftpes:// requires explicit FTP over TLS, ftps:// implicit FTP over TLS (port 990).\n"
        "A password in the URL can be seen by every user of this computer in the process list:\n"
        "keep it in ~/.netrc or give it with --password-stdin.\n"
        "\n"
        "Options:\n"
        "  --data-file=PATH     the settings and sites to use\n"
        "  --site=/Folder/Name  connect to a site of the site manager\n"
        "  --netrc-file=PATH    log-in names and passwords for URLs without a password\n"
        "                       (default: ~/.netrc)\n"
        "  --password-stdin     read the password from the first line of standard input\n"
        "  --mode=direct|passive|proxy|socks\n"
        "                       the connection type for this run\n"
        "  --firewall=HOST:PORT the proxy or SOCKS server for this run\n"
        "  --exists=overwrite|resume|skip\n"
        "                       what happens to existing targets (no prompt)\n"
        "  --timeout=SECONDS    give up on a server silent this long (default: the settings,\n"
        "                       30; 0 waits for ever)\n"
        "  --parallel=N         files transferred at once, each on a connection of its own\n"
        "                       (1 to 10, default 2; 1 uses the one connection)\n"
        "  --no-keep-times      downloads and uploads get the time of the transfer instead of\n"
        "                       the source file's modification time\n"
        "  --tls=off|auto|require|implicit\n"
        "                       FTP over TLS: never, if the server offers it (the default),\n"
        "                       required, or implicit\n"
        "  --trust=SHA256:HEX   accept the server certificate with this fingerprint for this run\n"
        "  --log                the protocol log on standard error\n"
        "  --progress           a progress bar on standard error when it is a terminal\n"
        "  --version            the version of glimmerftp-cli\n"
        "  -h, --help           this text\n"
        "\n"
        "Exit status: 0 success, 1 an operation failed, 2 usage error or --data-file not a data file.\n"
        "Control characters in names and replies from the server are printed escaped (\\r, \\x1b, ...).\n");
}
