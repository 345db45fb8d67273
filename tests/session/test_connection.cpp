// The connection controller against real servers: connecting from an
// address, the log-in commands, the four connection modes, disconnecting,
// Stop, and the automatic reconnection counted with an injected clock.

#include "session_harness.h"

#include "net/socket_errors.h"
#include "session/session_end.h"
#include "support/dante_server.h"
#include "support/ftp_proxy_server.h"
#include "support/pyftp_server.h"

#include <QTcpServer>

using testsupport::PyFtpServer;

class TestConnection : public QObject {
    Q_OBJECT

private slots:
    void addressFillsFieldsAndRunsTheLoginCommands()
    {
        PyFtpServer server;
        QDir().mkpath(server.root() + "/pub");
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        Harness h;
        const QString port = QString::number(server.port());
        h.s->setQuickConnectAddress("ftp://test:secret@127.0.0.1:" + port + "/pub");
        h.s->acConnectExecute(true);

        QCOMPARE(h.s->quickConnectUser(), QString("test"));
        QCOMPARE(h.s->quickConnectPassword(), QString("secret"));
        QCOMPARE(h.s->quickConnectAddress(), QString("127.0.0.1"));
        QCOMPARE(h.s->quickConnectPort(), port);
        QCOMPARE(h.s->currentRemoteFolder(), QString("/pub"));
        QCOMPARE(h.s->connectCaption(), QString("Disconnect"));
        QCOMPARE(h.s->connectAction(), Session::ConnectAction::Disconnect);
        QCOMPARE(h.s->applicationTitle(), QString("Connecting (127.0.0.1) ... -  Glimmer FTP"));
        QCOMPARE(h.s->windowCaption(), h.s->applicationTitle());
        QVERIFY(h.status().contains("Connecting to FTP site. Please wait ..."));

        QVERIFY2(h.waitIdle(), qPrintable(h.dump()));
        const QStringList sent = h.sent();
        // TLS is asked for first (ftp:// means "if offered"; pyftpdlib has
        // none); the address's folder is entered after the log-in and the
        // question what the server offers.
        QCOMPARE(sent.mid(0, 9),
                 QStringList({"AUTH TLS", "USER test", "PASS [** password not shown **]", "FEAT", "OPTS UTF8 ON",
                              "OPTS MLST type;perm;size;modify;unix.mode;", "TYPE A", "CWD /pub", "PWD"}));
        QVERIFY2(sent.value(9).startsWith("PORT "), qPrintable(h.dump()));
        QCOMPARE(sent.value(10), QString("MLSD"));
        QVERIFY2(!h.dump().contains("secret"), qPrintable(h.dump()));
        QCOMPARE(h.s->currentRemoteFolder(), QString("/pub/"));
        QCOMPARE(h.s->remotePathText(), QString("/pub/"));
        QVERIFY(h.s->folderCache().contains("/pub/"));
        QCOMPARE(h.s->applicationTitle(), QString("Glimmer FTP - 127.0.0.1"));
        // The log-in message was captured until "internal-loginmsgoff".
        QVERIFY(!h.s->capturingLoginMessage());
        QVERIFY(h.s->loginMessage().join("\n").contains("230"));
    }

    void userDisconnectLogsOffAndArmsNothing()
    {
        PyFtpServer server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        Harness h;
        h.s->settings().sRetries = 5;
        QVERIFY2(h.connect(server.port(), server.user(), server.password()), qPrintable(h.dump()));
        h.s->QuickConnectEnter();  // Enter while connected does nothing
        QCOMPARE(h.s->connectCaption(), QString("Disconnect"));

        h.s->acConnectExecute(true);
        QCOMPARE(h.s->connectCaption(), QString("Connect"));
        QCOMPARE(h.s->connectAction(), Session::ConnectAction::Connect);
        QCOMPARE(h.status().last(), QString("Logged Off."));
        QCOMPARE(h.s->retryCount(), -1);
        QCOMPARE(h.s->windowCaption(), QString("Glimmer FTP"));
        QVERIFY(h.s->folderCache().isEmpty());
        QVERIFY(h.s->remotePathText().isEmpty());
        h.platform.advance(600);
        h.s->timerTimer();
        QCOMPARE(h.status().filter("Connecting").size(), 1);
        QCOMPARE(h.s->windowCaption(), QString("Glimmer FTP"));
    }

    void serverDropsArmReconnection()
    {
        // Three drops by the server with two retries allowed: the first
        // reconnection logs in again, the second finds no server, and the
        // third drop is final.
        auto server = std::make_unique<PyFtpServer>();
        QVERIFY2(server->start(), qPrintable(server->errorString()));
        const quint16 port = server->port();
        Harness h;
        h.s->settings().sRetries = 2;
        h.s->settings().sRetryDelay = 3;
        h.s->settings().sSndDisconnect = "bye.wav";
        QVERIFY2(h.connect(port, "test", "secret"), qPrintable(h.dump()));
        auto connects = [&] { return h.status().filter("Connecting to FTP site").size(); };

        server->stop();
        QVERIFY2(QTest::qWaitFor([&] { return h.s->isConnectIdle(); }, 20000), qPrintable(h.dump()));
        QCOMPARE(h.status().last(), QString("Disconnected by Server."));
        QCOMPARE(h.s->retryCount(), 0);
        QCOMPARE(h.platform.sounds, QStringList({"bye.wav"}));
        h.s->timerTimer();
        QCOMPARE(h.s->windowCaption(), QString("Glimmer FTP - Will retry to connect in 3 seconds ..."));
        QCOMPARE(h.s->applicationTitle(), QString("3 seconds before retrying to connect. - Glimmer FTP"));
        h.platform.advance(1);
        h.s->timerTimer();
        QCOMPARE(h.s->applicationTitle(), QString("2 seconds before retrying to connect. - Glimmer FTP"));
        QCOMPARE(connects(), 1);

        PyFtpServer::Options again;
        again.port = port;
        server = std::make_unique<PyFtpServer>(again);
        QVERIFY2(server->start(), qPrintable(server->errorString()));
        h.platform.advance(2);
        QVERIFY2(h.waitIdle(), qPrintable(h.dump()));
        QCOMPARE(connects(), 2);
        QCOMPARE(h.s->retryCount(), 0);  // an automatic connect keeps the count

        server->stop();
        QVERIFY2(QTest::qWaitFor([&] { return h.s->retryCount() == 1 && h.s->isConnectIdle(); }, 20000),
                 qPrintable(h.dump()));
        h.platform.advance(3);
        QVERIFY2(QTest::qWaitFor([&] { return h.s->retryCount() == 2 && h.s->isConnectIdle(); }, 20000),
                 qPrintable(h.dump()));
        QCOMPARE(connects(), 3);
        h.platform.advance(60);
        h.s->timerTimer();
        QTest::qWait(50);
        QCOMPARE(connects(), 3);
        QCOMPARE(h.s->connectCaption(), QString("Connect"));
        QCOMPARE(h.s->windowCaption(), QString("Glimmer FTP"));
    }

    void refusedLoginEndsIdle()
    {
        PyFtpServer server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        Harness h;
        h.s->setQuickConnectAddress("127.0.0.1");
        h.s->setQuickConnectPort(QString::number(server.port()));
        h.s->setQuickConnectUser("test");
        h.s->setQuickConnectPassword("wrong");
        h.s->acConnectExecute(true);
        QVERIFY2(QTest::qWaitFor([&] { return h.s->isConnectIdle(); }, 20000), qPrintable(h.dump()));
        QVERIFY(!SessionInspector::engine(*h.s).ControlSocketOpen());
        QCOMPARE(h.status().last(),
                 "Could not connect to 127.0.0.1:" + QString::number(server.port()) + ": 530 Authentication failed.");
        QCOMPARE(h.s->panel(0), h.status().last());
        QVERIFY(!h.s->hasQueuedCommands());
        QVERIFY(h.ui.bugReports.isEmpty());
    }

    // What no real server here produces on demand: socket errors after the
    // log-in, and a time-out of the connection attempt.
    void sessionEndTexts_data()
    {
        QTest::addColumn<bool>("wanted");
        QTest::addColumn<bool>("established");
        QTest::addColumn<int>("error");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("text");
        QTest::newRow("reset") << true << true << int(net::ErrConnectionReset) << QByteArray("226 Done.")
                               << "Connection to h:21 lost: Connection reset by peer";
        QTest::newRow("timed out later") << true << true << int(net::ErrTimedOut) << QByteArray()
                                         << "Connection to h:21 lost: Connection timed out";
        QTest::newRow("attempt timed out") << true << false << int(net::ErrTimedOut) << QByteArray()
                                           << "Could not connect to h:21: Connection timed out";
        QTest::newRow("an earlier reply is no reason")
            << true << true << 0 << QByteArray("226 Done.") << "Disconnected by Server.";
        QTest::newRow("a time-out reply")
            << true << true << 426 << QByteArray("426 Timeout") << "Disconnected by Server. (426 Timeout)";
        QTest::newRow("closed before the banner")
            << true << false << 0 << QByteArray() << "Could not connect to h:21: the server closed the connection";
        QTest::newRow("the person") << false << true << int(net::ErrConnectionReset) << QByteArray() << "Logged Off.";
    }

    void sessionEndTexts()
    {
        QFETCH(bool, wanted);
        QFETCH(bool, established);
        QFETCH(int, error);
        QFETCH(QByteArray, reply);
        QFETCH(QString, text);
        QCOMPARE(sessionEndText({wanted, established, error, reply, QStringLiteral("h:21")}), text);
    }

    void failuresSayWhatHappened()
    {
        QTcpServer probe;  // a port that nothing listens on
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const QString closedPort = QString::number(probe.serverPort());
        probe.close();
        const auto attempt = [](Harness& h, const QString& host, const QString& port) {
            h.s->setQuickConnectAddress(host);
            h.s->setQuickConnectPort(port);
            h.s->setQuickConnectUser("test");
            h.s->setQuickConnectPassword("secret");
            h.s->acConnectExecute(true);
            return QTest::qWaitFor([&] { return h.s->isConnectIdle(); }, 20000);
        };
        {
            Harness h;
            QVERIFY2(attempt(h, "127.0.0.1", closedPort), qPrintable(h.dump()));
            QCOMPARE(h.status().last(), "Could not connect to 127.0.0.1:" + closedPort + ": Connection refused");
            QCOMPARE(h.s->panel(0), h.status().last());
        }
        {
            Harness h;
            QVERIFY2(attempt(h, "no-such-host.invalid", "21"), qPrintable(h.dump()));
            QVERIFY2(h.status().last().startsWith("Could not connect to no-such-host.invalid:21: Host not found"),
                     qPrintable(h.status().last()));
            QCOMPARE(h.s->panel(0), h.status().last());
        }
        {
            // The server's own time-out ends an idle session.
            PyFtpServer::Options o;
            o.idleTimeout = 1;
            PyFtpServer server(o);
            QVERIFY2(server.start(), qPrintable(server.errorString()));
            Harness h;
            QVERIFY2(h.connect(server.port(), "test", "secret"), qPrintable(h.dump()));
            QCOMPARE(h.s->panel(0), "Connected to 127.0.0.1:" + QString::number(server.port()));
            QVERIFY2(QTest::qWaitFor([&] { return h.s->isConnectIdle(); }, 20000), qPrintable(h.dump()));
            QCOMPARE(h.status().last(), QString("Disconnected by Server. (421 Control connection timed out.)"));
            QCOMPARE(h.s->panel(0), h.status().last());
        }
        {
            // A server that goes away.
            auto server = std::make_unique<PyFtpServer>();
            QVERIFY2(server->start(), qPrintable(server->errorString()));
            Harness h;
            QVERIFY2(h.connect(server->port(), "test", "secret"), qPrintable(h.dump()));
            server.reset();
            QVERIFY2(QTest::qWaitFor([&] { return h.s->isConnectIdle(); }, 20000), qPrintable(h.dump()));
            const QString ended = h.status().last();
            QVERIFY2(ended == "Disconnected by Server." || ended.contains(" lost: "), qPrintable(ended));
        }
    }

    void stopEndsAnUnfinishedLogin()
    {
        PyFtpServer::Options o;
        o.silent = true;
        PyFtpServer server(o);
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        Harness h;
        h.s->setQueueAlwaysActive(true);
        h.s->setQuickConnectAddress("127.0.0.1");
        h.s->setQuickConnectPort(QString::number(server.port()));
        h.s->acConnectExecute(true);
        QCOMPARE(h.s->connectCaption(), QString("Disconnect"));
        h.s->acStopExecute();
        QCOMPARE(h.s->connectCaption(), QString("Connect"));
        QCOMPARE(h.status().last(), QString("Logged Off."));
        QVERIFY(!h.s->queueAlwaysActive());
        QVERIFY(!h.s->queueActive());
        QVERIFY(!h.s->hasQueuedCommands());
        // Stop while idle starts nothing.
        h.s->acStopExecute();
        QCOMPARE(h.s->connectCaption(), QString("Connect"));
        QCOMPARE(h.status().filter("Connecting").size(), 1);
    }

    void reconnectWhileARequestWasRunning()
    {
        // The server never answers MLSD: a disconnect aborts the listing and
        // a connect follows at once. The aborted listing's completion belongs
        // to the old session and must not be taken for the new one's.
        PyFtpServer::Options o;
        o.unansweredCommands = {"MLSD"};
        PyFtpServer server(o);
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        Harness h;
        h.s->setQuickConnectAddress("127.0.0.1");
        h.s->setQuickConnectPort(QString::number(server.port()));
        h.s->setQuickConnectUser("test");
        h.s->setQuickConnectPassword("secret");
        h.s->acConnectExecute(true);
        QVERIFY2(QTest::qWaitFor([&] { return h.sent().contains("MLSD"); }, 20000), qPrintable(h.dump()));
        h.s->acConnectExecute(true);
        h.s->acConnectExecute(true);
        QVERIFY2(QTest::qWaitFor([&] { return h.sent().count("MLSD") == 2; }, 20000), qPrintable(h.dump()));
        QVERIFY2(h.s->folderCache().isEmpty(), qPrintable(h.dump()));
        QCOMPARE(h.status().filter("listing done").size(), 0);
        QCOMPARE(h.s->connectCaption(), QString("Disconnect"));
    }

    void connectionModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<QString>("dataCommand");
        QTest::newRow("active") << 0 << "Connecting to FTP site. Please wait ..."
                                << "PORT ";
        // pyftpdlib offers EPSV; the proxy answers FEAT with nothing, so PASV.
        QTest::newRow("passive") << 1 << "Connecting to FTP site in passive mode. Please wait ..."
                                 << "EPSV";
        QTest::newRow("proxy") << 2 << "Connecting to FTP site through standard proxy server. Please wait ..."
                               << "PASV";
        QTest::newRow("socks5") << 3 << "Connecting to FTP site through SOCKS. Please wait ..."
                                << "EPSV";
    }

    void connectionModes()
    {
        QFETCH(int, mode);
        QFETCH(QString, logLine);
        QFETCH(QString, dataCommand);
        PyFtpServer server;
        writeFile(server.root() + "/file.bin", "data");
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        testsupport::FtpProxyServer proxy;
        testsupport::DanteServer dante;
        quint16 firewallPort = 0;
        if (mode == 2) {
            QVERIFY2(proxy.start(), qPrintable(proxy.errorString()));
            firewallPort = proxy.port();
        } else if (mode == 3) {
            QVERIFY2(dante.start(), qPrintable(dante.errorString()));
            firewallPort = dante.port();
        }
        Harness h;
        h.s->settings().sFirewallType = quint8(mode);
        h.s->settings().sFirewallAddress = "127.0.0.1";
        h.s->settings().sFirewallPort = QByteArray::number(firewallPort);
        QVERIFY2(h.connect(server.port(), "test", "secret"), qPrintable(h.dump()));
        QCOMPARE(h.status().first(), logLine);
        QVERIFY2(!h.sent().filter(dataCommand).isEmpty(), qPrintable(h.dump()));
        QVERIFY2(h.cached("/") == QStringList({"file.bin"}), qPrintable(h.dump()));
        if (mode == 2)
            QVERIFY2(h.sent().contains("USER test@127.0.0.1:" + QString::number(server.port())), qPrintable(h.dump()));
    }
};

QTEST_GUILESS_MAIN(TestConnection)
#include "test_connection.moc"
