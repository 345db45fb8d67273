// What glimmerftp-cli reports when something does not work: exit status 1
// with the message and the server's reason on standard error, 2 for a usage
// error, and never 0 for a transfer that did not happen.

#include "cli_harness.h"
#include "served.h"

#include <QTcpServer>

namespace {

// A port on 127.0.0.1 where nothing listens (bound a moment ago, closed).
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

}  // namespace

class TestFailures : public QObject {
    Q_OBJECT

private slots:
    void serverRefusals_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QStringList>("args");  // "URL/" is replaced by the server's URL
        QTest::addColumn<QString>("perm");      // pyftpdlib permissions
        QTest::addColumn<QStringList>("expected");
        const QString all = "elradfmwMT";
        for (const char* server : {"pyftpdlib", "vsftpd"}) {
            auto row = [&](const char* name) -> QTestData& {
                return QTest::addRow("%s: %s", server, name) << QString(server);
            };
            row("missing remote file") << QStringList{"get", "URL/nope.bin", "LOCAL"} << all
                                       << QStringList{"Download failed: ", "550"};
            row("missing remote folder") << QStringList{"ls", "URL/nowhere/"} << all
                                         << QStringList{"Could not change FTP folder.", "550"};
            row("missing folder to download") << QStringList{"get", "URL/nowhere/", "LOCAL"} << all
                                              << QStringList{"Could not change FTP folder.", "550"};
            row("missing file to delete")
                << QStringList{"rm", "URL/nope.bin"} << all << QStringList{"Could not delete FTP file. (", "550"};
            row("folder that exists") << QStringList{"mkdir", "URL/here"} << all
                                      << QStringList{"Could not make FTP folder. (", "550"};
            row("rename of a missing file") << QStringList{"mv", "URL/nope.bin", "x"} << all
                                            << QStringList{"Could not rename FTP file / folder. (", "550"};
            row("chmod of a missing file") << QStringList{"chmod", "644", "URL/nope.bin"} << all
                                           << QStringList{"Could not change permission on file / folder:"};
            row("missing local file") << QStringList{"put", "LOCAL/nope.bin", "URL/"} << all
                                      << QStringList{"Could not send file.", "nope.bin"};
        }
        QTest::newRow("pyftpdlib: refused listing") << "pyftpdlib" << QStringList{"ls", "URL/here/"} << "erwadfmMT"
                                                    << QStringList{"Could not list FTP folder. (/here/)", "550"};
        QTest::newRow("pyftpdlib: refused listing inside a tree")
            << "pyftpdlib" << QStringList{"get", "URL/", "LOCAL"} << "erwadfmMT"
            << QStringList{"Could not list FTP folder.", "550"};
        QTest::newRow("pyftpdlib: refused upload") << "pyftpdlib" << QStringList{"put", "LOCAL/up.bin", "URL/"} << "elr"
                                                   << QStringList{"Could not send file. (", "550"};
        QTest::newRow("pyftpdlib: refused upload of a tree") << "pyftpdlib" << QStringList{"put", "LOCAL", "URL/"}
                                                             << "elr" << QStringList{"Could not send file. (", "550"};
    }
    void serverRefusals()
    {
        QFETCH(QString, server);
        QFETCH(QStringList, args);
        QFETCH(QString, perm);
        QFETCH(QStringList, expected);
        testsupport::PyFtpServer::Options options;
        options.perm = perm.toLatin1();
        Served s(server, options);
        QDir().mkpath(s.root() + "/here");
        QVERIFY2(s.start(), qPrintable(s.why()));
        QTemporaryDir local;
        writeFile(local.filePath("up.bin"), pattern(5000, 'u'));
        for (QString& a : args) {
            a.replace("URL/", s.url("/"));
            a.replace("LOCAL", local.path());
        }
        const CliResult r = runCli(args);
        QVERIFY2(r.exitCode == 1, qPrintable(r.dump(args)));
        for (const QString& text : expected)
            QVERIFY2(r.err.contains(text.toUtf8()), qPrintable(text + "\n" + r.dump(args)));
        // A download that failed leaves nothing that looks like a result.
        QVERIFY(!QFileInfo(local.filePath("nowhere")).isDir() || QDir(local.filePath("nowhere")).isEmpty());
    }

    void connectionRefusals_data()
    {
        QTest::addColumn<bool>("wrongPassword");
        QTest::addColumn<QString>("reason");
        QTest::newRow("wrong password") << true << "530";
        QTest::newRow("nothing listening") << false << "Connection refused";
    }
    void connectionRefusals()
    {
        QFETCH(bool, wrongPassword);
        QFETCH(QString, reason);
        testsupport::PyFtpServer server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        const quint16 port = wrongPassword ? server.port() : closedPort();
        const QStringList args{
            "ls", QStringLiteral("ftp://test:%1@127.0.0.1:%2/").arg(wrongPassword ? "wrong" : "secret").arg(port)};
        const CliResult r = runCli(args);
        QVERIFY2(r.exitCode == 1, qPrintable(r.dump(args)));
        QVERIFY2(r.err.contains("Could not connect to 127.0.0.1:" + QByteArray::number(port)),
                 qPrintable(r.dump(args)));
        QVERIFY2(r.err.contains(reason.toUtf8()), qPrintable(r.dump(args)));
        QVERIFY(r.out.isEmpty());
    }

    // A session the server ends in the middle of a transfer is a failure,
    // even though the queue is empty afterwards.
    void droppedSession()
    {
        testsupport::PyFtpServer::Options options;
        options.unansweredCommands = {"RETR"};
        testsupport::PyFtpServer server(options);
        writeFile(server.root() + "/f.bin", pattern(1000, 'd'));
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        QTemporaryDir local;
        QProcess p;
        p.start(QStringLiteral(GLIMMER_CLI_PATH),
                {"--data-file=" + local.filePath("x.dat"), "--log", "get",
                 QStringLiteral("ftp://test:secret@127.0.0.1:%1/f.bin").arg(server.port()), local.path()});
        QVERIFY(p.waitForStarted());
        QByteArray err;
        QVERIFY(QTest::qWaitFor(
            [&] {
                err += p.readAllStandardError();
                return err.contains("FTP Cmd\t:> RETR");
            },
            60000));
        server.stop();
        QVERIFY(p.waitForFinished(60000));
        err += p.readAllStandardError();
        QVERIFY2(p.exitCode() == 1, err.constData());
        // The report names the file whose transfer was cut.
        QVERIFY2(err.contains("Disconnected by Server. (during the transfer of /f.bin)") ||
                     err.contains("Download failed: /f.bin"),
                 err.constData());
    }

    void usageAndSite_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no command") << QStringList{} << 2 << "Usage:";
        QTest::newRow("bad option") << QStringList{"--mode=fast", "ls", "ftp://127.0.0.1/"} << 2 << "--mode";
        QTest::newRow("help") << QStringList{"--help"} << 0 << "";
        QTest::newRow("site not stored") << QStringList{"--site=/No/Such", "ls", "/"} << 1
                                         << "Site could not be found in the site manager";
    }
    void usageAndSite()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, expected);
        const CliResult r = runCli(args);
        QVERIFY2(r.exitCode == exitCode, qPrintable(r.dump(args)));
        QVERIFY2(r.err.contains(expected.toUtf8()), qPrintable(r.dump(args)));
        if (args == QStringList{"--help"})
            QVERIFY(r.out.contains("glimmerftp-cli [options] chmod <mode> <url>"));
    }
};

QTEST_GUILESS_MAIN(TestFailures)
#include "test_failures.moc"
