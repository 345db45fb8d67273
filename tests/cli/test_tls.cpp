// glimmerftp-cli with FTP over TLS: an unknown certificate fails the run and
// prints its fingerprint, which --trust then accepts for one run; the URL's
// scheme and --tls choose the mode.

#include "cli_harness.h"

#include "support/pyftp_server.h"
#include "support/test_certificates.h"
#include "support/vsftpd_server.h"

#include <QRegularExpression>

using testsupport::TestCertificates;
using testsupport::VsftpdServer;

class TestCliTls : public QObject {
    Q_OBJECT

    TestCertificates m_certificates;

private slots:
    void unknownCertificateThenTrusted()
    {
        const TestCertificates::Pair pair = m_certificates.make(TestCertificates::Kind::SelfSigned);
        QVERIFY2(pair.ok(), qPrintable(m_certificates.errorString()));
        auto o = VsftpdServer::Options::withTls(VsftpdServer::Options::Tls::Explicit, pair.certificate, pair.key);
        VsftpdServer server(o);
        QVERIFY(writeFile(server.root() + "/secret.txt", "encrypted on the way\n"));
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        const QString url = QStringLiteral("ftpes://%1:%2@127.0.0.1:%3/")
                                .arg(QString::fromUtf8(server.user()), QString::fromUtf8(server.password()))
                                .arg(server.port());

        const QStringList first{"ls", url};
        const CliResult refused = runCli(first);
        QVERIFY2(refused.exitCode == 1, qPrintable(refused.dump(first)));
        const QRegularExpressionMatch m =
            QRegularExpression("--trust=(SHA256:[0-9A-F:]{95})").match(QString::fromUtf8(refused.err));
        QVERIFY2(m.hasMatch(), qPrintable(refused.dump(first)));
        QVERIFY(refused.err.contains("self-signed"));
        QVERIFY(refused.out.isEmpty());

        // Colons and case do not matter.
        const QString fingerprint = m.captured(1).toLower().remove(':').replace("sha256", "SHA256:");
        QTemporaryDir local;
        // vsftpd serves its root under its own path (no chroot).
        const QStringList second{"--trust=" + fingerprint, "get", url.chopped(1) + server.root() + "/secret.txt",
                                 local.path()};
        const CliResult got = runCli(second);
        QVERIFY2(got.exitCode == 0, qPrintable(got.dump(second)));
        QCOMPARE(readFile(local.filePath("secret.txt")), QByteArray("encrypted on the way\n"));

        // --tls=off against a server that forces TLS: its refusal is the reason.
        const QStringList plain{"--tls=off", "ls", url};
        const CliResult off = runCli(plain);
        QVERIFY2(off.exitCode == 1 && off.err.contains("530"), qPrintable(off.dump(plain)));
    }

    void requiredTlsWithoutServerSupport()
    {
        testsupport::PyFtpServer server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        const QString url = QStringLiteral("ftp://test:secret@127.0.0.1:%1/").arg(server.port());
        const QStringList args{"--tls=require", "ls", url};
        const CliResult r = runCli(args);
        QVERIFY2(r.exitCode == 1 && r.err.contains("The server does not support TLS"), qPrintable(r.dump(args)));
        const QStringList usage{"--tls=sometimes", "ls", url};
        QCOMPARE(runCli(usage).exitCode, 2);
        const QStringList badTrust{"--trust=SHA256:12", "ls", url};
        QCOMPARE(runCli(badTrust).exitCode, 2);
    }
};

QTEST_GUILESS_MAIN(TestCliTls)
#include "test_tls.moc"
