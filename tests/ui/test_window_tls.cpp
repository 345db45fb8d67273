// The window over FTP over TLS: an ftpes:// address typed into the address
// field, the certificate question answered, the padlock in the status bar
// with the protocol and cipher on hover; the open red padlock for a server
// that offers no TLS.

#include "test_window_support.h"

#include "support/pyftp_server.h"
#include "support/test_certificates.h"
#include "support/vsftpd_server.h"
#include "ui/status_bar.h"

#include <QLineEdit>

using testsupport::TestCertificates;
using testsupport::VsftpdServer;

class TestWindowTls : public QObject {
    Q_OBJECT

    static void typeAddress(WindowHarness& h, const QString& address)
    {
        for (QLineEdit* edit : {h.w->tbAddress, h.w->tbusername, h.w->tbPassword, h.w->tbPort})
            edit->clear();
        QTest::keyClicks(h.w->tbAddress, address);
        QTest::keyClick(h.w->tbAddress, Qt::Key_Return);
    }

private slots:
    void padlockAfterTheCertificateQuestion()
    {
        TestCertificates certificates;
        const TestCertificates::Pair pair = certificates.make(TestCertificates::Kind::SelfSigned);
        QVERIFY2(pair.ok(), qPrintable(certificates.errorString()));
        auto o = VsftpdServer::Options::withTls(VsftpdServer::Options::Tls::Explicit, pair.certificate, pair.key);
        VsftpdServer server(o);
        QVERIFY2(server.start(), qPrintable(server.errorString()));

        WindowHarness h;
        QCOMPARE(h.w->stat->security(), StatusBar::Security::None);
        h.ui.certificateAnswers << UserInteraction::CertificateAnswer::TrustOnce;
        typeAddress(h, QStringLiteral("ftpes://%1:%2@127.0.0.1:%3")
                           .arg(QString::fromUtf8(server.user()), QString::fromUtf8(server.password()))
                           .arg(server.port()));
        QVERIFY2(h.waitIdle(), qPrintable(h.dump()));
        QCOMPARE(h.ui.certificates.size(), 1);
        QCOMPARE(h.w->stat->security(), StatusBar::Security::Encrypted);
        QVERIFY(h.w->stat->securityText().startsWith("Encrypted: TLS 1."));
        QVERIFY(h.w->stat->securityText().contains(h.ui.certificates.first().fingerprint()));
        QVERIFY(!h.log.filter("TLS connection established (TLS 1.").isEmpty());

        h.w->acConnect->trigger();
        QTRY_COMPARE(h.w->stat->security(), StatusBar::Security::None);
    }

    void plainServerShowsTheOpenPadlock()
    {
        testsupport::PyFtpServer server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        WindowHarness h;
        typeAddress(h, QStringLiteral("ftp://test:secret@127.0.0.1:%1").arg(server.port()));
        QVERIFY2(h.waitIdle(), qPrintable(h.dump()));
        QCOMPARE(h.w->stat->security(), StatusBar::Security::Plain);
        QVERIFY(h.w->stat->securityText().contains("unencrypted"));
    }
};

QTEST_MAIN(TestWindowTls)
#include "test_window_tls.moc"
