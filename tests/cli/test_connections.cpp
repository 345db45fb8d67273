// How glimmerftp-cli reaches the server: a site from a data file the program
// wrote, the connection type of that file and --mode over it, an FTP proxy
// and a SOCKS server on the way, and --log with the password masked.

#include "cli_harness.h"

#include <QRegularExpression>

#include "store/data_file.h"
#include "store/program_data.h"
#include "store/site_object.h"
#include "store/stream_container.h"
#include "support/dante_server.h"
#include "support/ftp_proxy_server.h"
#include "support/pyftp_server.h"

using testsupport::PyFtpServer;

namespace {

// A data file as the program writes it at exit: settings plus one site.
bool writeDataFile(const QString& path, quint8 firewallType, const tSiteObject& site)
{
    StreamContainer strm;
    ProgramData settings;
    settings.sFirewallType = firewallType;
    return saveDataFile(strm, path, settings, encodeFavorites({site})).ok();
}

QStringList sentCommands(const QByteArray& err)
{
    QStringList out;
    for (const QByteArray& line : err.split('\n'))
        if (line.startsWith("FTP Cmd\t:> "))
            out << QString::fromUtf8(line.mid(11)).section(' ', 0, 0);
    return out;
}

}  // namespace

class TestConnections : public QObject {
    Q_OBJECT

private slots:
    // The site's folder is where relative paths start; the stored connection
    // type holds unless --mode says otherwise.
    void storedSite_data()
    {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QString>("dataCommand");
        QTest::newRow("stored passive") << QStringList{} << "EPSV";  // offered by pyftpdlib
        QTest::newRow("--mode=direct over it") << QStringList{"--mode=direct"} << "PORT";
    }
    void storedSite()
    {
        QFETCH(QStringList, extra);
        QFETCH(QString, dataCommand);
        PyFtpServer server;
        writeFile(server.root() + "/pub/docs/a.bin", pattern(3000, 'a'));
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        QTemporaryDir local;
        tSiteObject site = tSiteObject::newSite();
        site.SiteName = "/Work/Box";
        site.SiteHost = "127.0.0.1";
        site.SitePort = QByteArray::number(server.port());
        site.SiteUser = server.user();
        site.SitePassword = server.password();
        site.SiteRemoteFolder = "/pub/";
        const QString data = local.filePath("glimmerftp.dat");
        QVERIFY(writeDataFile(data, 1, site));

        QStringList args = QStringList{"--data-file=" + data, "--site=/Work/Box", "--log"} + extra +
                           QStringList{"get", "docs/a.bin", local.filePath("dl")};
        CliResult r = runCli(args);
        QVERIFY2(r.exitCode == 0, qPrintable(r.dump(args)));
        QCOMPARE(readFile(local.filePath("dl/a.bin")), pattern(3000, 'a'));
        QVERIFY2(sentCommands(r.err).contains(dataCommand), qPrintable(r.dump(args)));
        QVERIFY2(sentCommands(r.err).contains("CWD"), qPrintable(r.dump(args)));

        args = QStringList{"--data-file=" + data, "--site=/Work/Box", "ls", "/pub/docs"};
        r = runCli(args);
        QVERIFY2(r.exitCode == 0, qPrintable(r.dump(args)));
        QVERIFY2(r.out.endsWith("\t3000\t" + r.out.split('\t')[2] + "\t644\ta.bin\n"), qPrintable(r.dump(args)));
        // The run leaves the data file as it was.
        StreamContainer strm;
        QCOMPARE(decodeFavorites(favoritesStream((loadDataFile(strm, data), strm))).size(), 1);
    }

    void logMasksPassword()
    {
        PyFtpServer::Options options;
        options.password = "Sesame-9f3k";
        PyFtpServer server(options);
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        const QStringList args{"--log", "ls",
                               QStringLiteral("ftp://test:Sesame-9f3k@127.0.0.1:%1/").arg(server.port())};
        const CliResult r = runCli(args);
        QVERIFY2(r.exitCode == 0, qPrintable(r.dump(args)));
        QVERIFY2(r.err.contains("FTP Cmd\t:> PASS [** password not shown **]\n"), qPrintable(r.dump(args)));
        QVERIFY2(r.err.contains("\t:> 230 "), qPrintable(r.dump(args)));
        QVERIFY2(r.err.contains("Status\t:> Connecting to FTP site. Please wait ...\n"), qPrintable(r.dump(args)));
        QVERIFY2(!r.err.contains("Sesame-9f3k") && !r.out.contains("Sesame-9f3k"), qPrintable(r.dump(args)));
    }

    void passwordsOffTheCommandLine()
    {
        PyFtpServer::Options options;
        options.password = "two words here";
        PyFtpServer server(options);
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        QTemporaryDir home;
        const QString noPassword = QStringLiteral("ftp://test@127.0.0.1:%1/").arg(server.port());
        const QString noUser = QStringLiteral("ftp://127.0.0.1:%1/").arg(server.port());
        const QByteArray netrc = "# the test server\n"
                                 "machine elsewhere login test password wrong\n"
                                 "machine 127.0.0.1 login other password wrong\n"
                                 "machine 127.0.0.1 login test password \"two words here\"\n";
        QVERIFY(writeFile(home.filePath(".netrc"), netrc));
        QFile::setPermissions(home.filePath(".netrc"), QFile::ReadOwner | QFile::WriteOwner);

        // Without a password of its own the URL's user logs in as anonymous
        // would, and the server refuses.
        QCOMPARE(runCli({"ls", noPassword}).exitCode, 1);
        // ~/.netrc, by host and user; with no user in the URL, its login.
        CliResult r = runCli({"ls", noPassword}, {}, {}, home.path());
        QVERIFY2(r.exitCode == 0 && r.err.isEmpty(), qPrintable(r.dump({"ls", noPassword})));
        QTemporaryDir other;
        QVERIFY(writeFile(other.filePath("creds"), "machine 127.0.0.1 login test password \"two words here\""));
        QFile::setPermissions(other.filePath("creds"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        const QStringList named{"--netrc-file=" + other.filePath("creds"), "ls", noUser};
        r = runCli(named);
        QVERIFY2(r.exitCode == 0, qPrintable(r.dump(named)));
        QVERIFY2(r.err.contains("can be read by other users"), qPrintable(r.dump(named)));
        r = runCli({"--netrc-file=" + other.filePath("missing"), "ls", noUser});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains("Could not read"), r.err.constData());

        // Standard input, for scripts; an empty one is a mistake.
        const QStringList fromStdin{"--password-stdin", "ls", noPassword};
        r = runCli(fromStdin, {}, options.password + "\r\n");
        QVERIFY2(r.exitCode == 0, qPrintable(r.dump(fromStdin)));
        r = runCli(fromStdin);
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains("no password on standard input"), qPrintable(r.dump(fromStdin)));
        r = runCli({"--password-stdin", "ls", QStringLiteral("ftp://test:x@127.0.0.1:%1/").arg(server.port())}, {},
                   "x\n");
        QCOMPARE(r.exitCode, 2);
    }

    void version()
    {
        const CliResult r = runCli({"--version"});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(QRegularExpression("^glimmerftp-cli \\d+\\.\\d+\\.\\d+\n$").match(QString::fromUtf8(r.out)).hasMatch(),
                 r.out.constData());
    }

    void throughFtpProxy()
    {
        PyFtpServer server;
        writeFile(server.root() + "/p.bin", pattern(40000, 'p'));
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        testsupport::FtpProxyServer proxy;
        QVERIFY2(proxy.start(), qPrintable(proxy.errorString()));
        QTemporaryDir local;
        const QStringList args{"--mode=proxy",
                               QStringLiteral("--firewall=127.0.0.1:%1").arg(proxy.port()),
                               "--log",
                               "get",
                               QStringLiteral("ftp://test:secret@127.0.0.1:%1/p.bin").arg(server.port()),
                               local.path()};
        const CliResult r = runCli(args);
        QVERIFY2(r.exitCode == 0, qPrintable(r.dump(args) + proxy.logText()));
        QCOMPARE(readFile(local.filePath("p.bin")), pattern(40000, 'p'));
        QVERIFY2(r.err.contains("through standard proxy server"), qPrintable(r.dump(args)));
        QVERIFY2(r.err.contains("FTP Cmd\t:> USER test@127.0.0.1"), qPrintable(r.dump(args)));
    }

    void throughSocks()
    {
        PyFtpServer server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        testsupport::DanteServer socks;
        QVERIFY2(socks.start(), qPrintable(socks.errorString()));
        QTemporaryDir local;
        writeFile(local.filePath("s.bin"), pattern(40000, 's'));
        const QStringList args{"--mode=socks",
                               QStringLiteral("--firewall=127.0.0.1:%1").arg(socks.port()),
                               "--log",
                               "put",
                               local.filePath("s.bin"),
                               QStringLiteral("ftp://test:secret@127.0.0.1:%1/").arg(server.port())};
        const CliResult r = runCli(args);
        QVERIFY2(r.exitCode == 0, qPrintable(r.dump(args)));
        QCOMPARE(readFile(server.root() + "/s.bin"), pattern(40000, 's'));
        QVERIFY2(r.err.contains("through SOCKS"), qPrintable(r.dump(args)));
    }
};

QTEST_GUILESS_MAIN(TestConnections)
#include "test_connections.moc"
