// A console session on the FTP engine: connects, logs in, prints the working
// folder and quits, showing every log line as the log shows it.
//
//   glimmerftp ftp://user:password@host:port/folder

#include "engine/ftp_client.h"
#include "queue/log_model.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace {

QTextStream& out()
{
    static QTextStream s(stdout);
    return s;
}

void printLine(const LogLine& line)
{
    QString prefix = line.prefix;
    prefix.replace('\t', QStringLiteral("  "));
    out() << prefix << line.text << Qt::endl;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2 || args[1] == "-h" || args[1] == "--help") {
        fprintf(stderr, "usage: glimmerftp ftp://user:password@host[:port][/folder]\n");
        return 2;
    }
    const QUrl url(args[1], QUrl::StrictMode);
    if (!url.isValid() || url.scheme().toLower() != "ftp" || url.host().isEmpty()) {
        fprintf(stderr, "glimmerftp: not an ftp:// address: %s\n", qPrintable(args[1]));
        return 2;
    }

    LogModel log;
    QObject::connect(&log, &LogModel::lineAdded, &printLine);

    TFtpClient ftp;
    ftp.setHostName(url.host().toUtf8());
    ftp.setPort(QByteArray::number(url.port(21)));
    ftp.setUserName(url.userName().isEmpty() ? "anonymous" : url.userName().toUtf8());
    ftp.setPassWord(url.password().isEmpty() ? "guest@example.com" : url.password().toUtf8());
    ftp.setHostDirName(url.path().toUtf8());
    QObject::connect(&ftp, &TFtpClient::OnDisplay, [&](QByteArray& msg) {
        if (const auto line = protocolLineForLog(msg))
            log.WriteLog(*line);
    });

    int exitCode = 0;
    QObject::connect(&ftp, &TFtpClient::OnRequestDone, [&](TFtpRequest rq, int error) {
        if (error != 0) {
            log.WriteLog(QByteArray(1, kStatusMarker) + "Failed: " + ftp.LastResponse());
            exitCode = 1;
            app.exit(exitCode);
            return;
        }
        switch (rq) {
        case TFtpRequest::ftpRqConnect:
            if (!ftp.HostDirName().isEmpty() && ftp.HostDirName() != "/") {
                ftp.Cwd();
                break;
            }
            [[fallthrough]];
        case TFtpRequest::ftpRqCwd:
            ftp.Pwd();
            break;
        case TFtpRequest::ftpRqPwd:
            log.WriteLog(QByteArray(1, kStatusMarker) + "Current folder: " + ftp.DirResult());
            ftp.Quit();
            break;
        default:
            log.WriteLog(QByteArray(1, kStatusMarker) + "Logged Off.");
            app.exit(exitCode);
            break;
        }
    });

    log.WriteLog(QByteArray(1, kStatusMarker) + "Connecting to FTP site. Please wait ...");
    QTimer::singleShot(0, &ftp, [&] { ftp.Connect(); });
    return app.exec();
}
