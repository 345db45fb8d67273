// Taking apart the address field, and the defaults the connect takes for
// every part the address leaves out. The connects go to a closed port on
// 127.0.0.1: only the fields matter here.

#include "session_harness.h"

#include "session/address.h"

#include <QTcpServer>

class TestAddress : public QObject {
    Q_OBJECT

private slots:
    void split_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("parts");  // protocol, user, password, host, port, path
        QTest::newRow("everything") << "ftp://user:pass@host:2121/pub"
                                    << QStringList({"ftp", "user", "pass", "host", "2121", "/pub"});
        QTest::newRow("host only") << "ftp.example.org" << QStringList({"", "", "", "ftp.example.org", "", ""});
        QTest::newRow("user, no password") << "ftp://me@h/" << QStringList({"ftp", "me", "", "h", "", "/"});
        QTest::newRow("percent-decoded") << "ftp://a%40b:p%3Aw%25@h"
                                         << QStringList({"ftp", "a@b", "p:w%", "h", "", ""});
        QTest::newRow("@ in the password") << "ftp://u:p@ss@h:21" << QStringList({"ftp", "u", "p@ss", "h", "21", ""});
        QTest::newRow("path with colon and @") << "ftp://h/a:b@c" << QStringList({"ftp", "", "", "h", "", "/a:b@c"});
        QTest::newRow("other protocol") << "http://h:80/x" << QStringList({"http", "", "", "h", "80", "/x"});
        QTest::newRow("IPv6 with port") << "ftp://u:p@[::1]:2121/pub"
                                        << QStringList({"ftp", "u", "p", "::1", "2121", "/pub"});
        QTest::newRow("IPv6 without port") << "[fe80::1:2]" << QStringList({"", "", "", "fe80::1:2", "", ""});
        QTest::newRow("IPv6 typed bare") << "2001:db8::7" << QStringList({"", "", "", "2001:db8::7", "", ""});
    }

    void split()
    {
        QFETCH(QString, address);
        QFETCH(QStringList, parts);
        const ParsedAddress a = splitAddress(address);
        QCOMPARE(QStringList({a.protocol, a.user, a.password, a.host, a.port, a.path}), parts);
    }

    void connectFields_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("fields");  // user, password, port typed before
        QTest::addColumn<QString>("anonPassword");
        QTest::addColumn<QStringList>("expected");  // user, password, address, port, current folder
        QTest::newRow("ftp address without user")
            << "ftp://127.0.0.1:PORT/pub" << QStringList({"bob", "pw", ""}) << "me@home.org"
            << QStringList({"anonymous", "me@home.org", "127.0.0.1", "PORT", "/pub"});
        QTest::newRow("plain host keeps the fields") << "127.0.0.1" << QStringList({" bob ", "pw", "PORT"}) << ""
                                                     << QStringList({"bob", "pw", "127.0.0.1", "PORT", ""});
        QTest::newRow("empty password, empty anonymous password")
            << "127.0.0.1" << QStringList({"", "", "PORT"}) << ""
            << QStringList({"anonymous", kPlaceholderPassword, "127.0.0.1", "PORT", ""});
        QTest::newRow("%20 taken as a blank") << "ftp://u:a%20b@127.0.0.1:PORT/my%20dir" << QStringList({"", "", ""})
                                              << "" << QStringList({"u", "a b", "127.0.0.1", "PORT", "/my dir"});
    }

    void connectFields()
    {
        QFETCH(QString, address);
        QFETCH(QStringList, fields);
        QFETCH(QString, anonPassword);
        QFETCH(QStringList, expected);
        QTcpServer probe;  // a port that nothing listens on
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const QString port = QString::number(probe.serverPort());
        probe.close();
        Harness h;
        h.s->settings().sAnonPassword = anonPassword.toUtf8();
        h.s->setQuickConnectAddress(QString(address).replace("PORT", port));
        h.s->setQuickConnectUser(fields[0]);
        h.s->setQuickConnectPassword(fields[1]);
        h.s->setQuickConnectPort(QString(fields[2]).replace("PORT", port));
        h.s->acConnectExecute(true);
        expected.replaceInStrings("PORT", port);
        QCOMPARE(QStringList({h.s->quickConnectUser(), h.s->quickConnectPassword(), h.s->quickConnectAddress(),
                              h.s->quickConnectPort(), h.s->currentRemoteFolder()}),
                 expected);
        QCOMPARE(SessionInspector::engine(*h.s).UserName(), expected[0].toUtf8());
        QCOMPARE(h.s->currentSite()->SitePort, port.toUtf8());
        QVERIFY2(QTest::qWaitFor([&] { return h.s->isConnectIdle(); }, 20000), qPrintable(h.dump()));
        // A connection that never came up is not one the server ended.
        QCOMPARE(h.status().last(), "Could not connect to 127.0.0.1:" + port + ": Connection refused");
    }

    void anonymousButton()
    {
        Harness h;
        h.s->settings().sAnonPassword = "guest@home.org";
        h.s->tbAnonymousClick();
        QCOMPARE(QStringList({h.s->quickConnectUser(), h.s->quickConnectPassword(), h.s->quickConnectPort()}),
                 QStringList({"anonymous", "guest@home.org", "21"}));
    }
};

QTEST_GUILESS_MAIN(TestAddress)
#include "test_address.moc"
