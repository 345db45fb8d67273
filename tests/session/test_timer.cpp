// The main timer loop: the status panels, the keep-alive counted on an
// injected clock, the clipboard monitor, dispatch priority and the queue
// turning inactive by itself.

#include "session_harness.h"

#include "support/pyftp_server.h"

#include <QLocale>

using testsupport::PyFtpServer;

class TestTimer : public QObject {
    Q_OBJECT

private slots:
    void panels_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<qint64>("resumeAt");
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<int>("gauge");
        QTest::addColumn<QStringList>("texts");  // panels 2 to 5

        // A 1000 KB download restarted at 600 KB, 100 KB into it, 9 s after
        // its start: rate 102400 / 10 + 1 bytes a second.
        QTest::newRow("resumed") << "C" << qint64(1024000) << qint64(102400) << qint64(614400) << 9.0 << 70
                                 << QStringList({"70.00%", "10.0 KB/Sec", "0:30", "100.0 of 1000.0 KB"});
        QTest::newRow("resumed, German separators")
            << "de_DE" << qint64(1024000) << qint64(102400) << qint64(614400) << 9.0 << 70
            << QStringList({"70,00%", "10,0 KB/Sec", "0:30", "100,0 of 1000,0 KB"});
        QTest::newRow("empty file") << "C" << qint64(0) << qint64(0) << qint64(0) << 0.0 << 0
                                    << QStringList({"0.00%", "0.0 KB/Sec", "", ""});
        QTest::newRow("slow, minutes without limit")
            << "C" << qint64(99999999) << qint64(10240) << qint64(0) << 9.0 << 0
            << QStringList({"0.01%", "1.0 KB/Sec", "1625:51", "10.0 of 97656.2 KB"});
    }

    void panels()
    {
        QFETCH(QString, locale);
        QFETCH(qint64, size);
        QFETCH(qint64, bytes);
        QFETCH(qint64, resumeAt);
        QFETCH(double, elapsed);
        QFETCH(int, gauge);
        QFETCH(QStringList, texts);
        QLocale::setDefault(QLocale(locale));
        const TransferPanels p = transferPanels(size, bytes, resumeAt, elapsed);
        QLocale::setDefault(QLocale::c());
        QCOMPARE(p.gauge, gauge);
        QCOMPARE(QStringList({p.percent, p.rate, p.timeLeft, p.amount}), texts);
    }

    // The panels show the queue's totals from its first transfer's start
    // until it stops or runs dry, read on the session's clock; a stopped
    // run's totals go and the next run counts afresh.
    void queueTotalsWhileTheQueueRuns()
    {
        Harness h;  // not connected: nothing starts, the rows are set here
        TransferQueue& q = SessionInspector::transfers(*h.s);
        q.AddToTransferQueue("/wait.bin", h.local("wait.bin"), 2048, false, false, false);
        q.AddToTransferQueue("/run.bin", h.local("run.bin"), 4096, false, false, false);
        h.s->acQueueTransfer();
        h.s->timerTimer();
        QCOMPARE(h.s->panel(2), QString());  // no transfer has started yet

        q.setStateImage(1, kStateDownloadRunning);
        q.row(1).entry.startTime = h.platform.now();
        q.setProgress(1, 1024, 1024);
        h.s->timerTimer();
        QCOMPARE(h.s->gaugeText(), QStringLiteral("0 of 2 files"));
        QCOMPARE(h.s->panel(2), QStringLiteral("33.33%"));
        QCOMPARE(h.s->gaugeValue(), 33);

        h.platform.advance(3);
        q.setProgress(1, 3072, 1024);
        q.completeEntry(1);
        h.s->timerTimer();
        // 3 KB moved in 3 s (+1), 2 KB left.
        QCOMPARE(QStringList({h.s->panel(2), h.s->panel(3), h.s->panel(4), h.s->panel(5), h.s->gaugeText()}),
                 QStringList({"66.67%", "0.8 KB/Sec", "0:03", "4.0 of 6.0 KB", "1 of 2 files"}));
        QCOMPARE(h.s->applicationTitle(), QStringLiteral("66.67% done transferring ... - Glimmer FTP"));

        h.s->QueueStop();
        h.s->timerTimer();
        QCOMPARE(QStringList({h.s->panel(2), h.s->panel(3), h.s->panel(4), h.s->panel(5), h.s->gaugeText()}),
                 QStringList({"", "", "", "", ""}));
        QCOMPARE(h.s->gaugeValue(), 0);
        QCOMPARE(q.filesDone(), 0);

        h.s->acQueueTransfer();
        q.setStateImage(0, kStateDownloadRunning);
        q.row(0).entry.startTime = h.platform.now();
        h.s->timerTimer();
        QCOMPARE(h.s->gaugeText(), QStringLiteral("0 of 1 file"));
        QCOMPARE(h.s->panel(2), QStringLiteral("0.00%"));
    }

    void keepAliveAfter55Seconds()
    {
        PyFtpServer server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        Harness h;
        h.s->settings().sAntiTimeout = true;
        QVERIFY2(h.connect(server.port(), "test", "secret"), qPrintable(h.dump()));
        auto cwds = [&] { return h.sent().filter("CWD /").size(); };
        h.platform.advance(54);
        h.s->timerTimer();
        QTest::qWait(300);  // real ticks too
        QCOMPARE(cwds(), 0);
        h.platform.advance(1);
        QVERIFY2(QTest::qWaitFor([&] { return cwds() == 1 && h.idle(); }, 10000), qPrintable(h.dump()));
        QTest::qWait(300);
        QCOMPARE(cwds(), 1);
        QCOMPARE(h.s->currentRemoteFolder(), QString("/"));
        // Without the setting nothing is sent however long the pause.
        h.s->settings().sAntiTimeout = false;
        h.platform.advance(3600);
        QTest::qWait(300);
        QCOMPARE(cwds(), 1);
    }

    void clipboardWhileIdle()
    {
        PyFtpServer server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        Harness h;
        h.s->settings().sMonitorClipboard = true;
        h.platform.clipboard = "ftp://a.b/x";  // 11 characters: too short
        h.s->timerTimer();
        QCOMPARE(h.platform.clipboard, QString("ftp://a.b/x"));
        h.platform.clipboard = "see ftp://test:secret@127.0.0.1/";  // not at the start
        h.s->timerTimer();
        QVERIFY(!h.platform.clipboard.isEmpty());

        h.platform.clipboard = "  ftp://test:secret@127.0.0.1:" + QString::number(server.port()) + "/ \n";
        QVERIFY2(QTest::qWaitFor([&] { return h.idle(); }, 20000), qPrintable(h.dump()));
        QVERIFY(h.platform.clipboard.isEmpty());
        QVERIFY(h.ui.questions.isEmpty());
        QCOMPARE(h.s->quickConnectUser(), QString("test"));
        QCOMPARE(h.status().filter("Connecting").size(), 1);
    }

    void clipboardWhileConnectedAsks()
    {
        PyFtpServer server;
        writeFile(server.root() + "/pub/p.txt", "p");
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        Harness h;
        h.s->settings().sMonitorClipboard = true;
        QVERIFY2(h.connect(server.port(), "test", "secret"), qPrintable(h.dump()));
        const QString address = "ftp://test:secret@127.0.0.1:" + QString::number(server.port()) + "/pub";
        h.ui.yesNo << false << true;
        h.platform.clipboard = address;
        QVERIFY(QTest::qWaitFor([&] { return h.ui.questions.size() == 1; }, 5000));
        QCOMPARE(h.ui.questions[0], "A URL has been detected in Clipboard.\r\r\nURL: " + address +
                                        "\r\r\nDisconnect from current site, and connect to URL?");
        QVERIFY(h.platform.clipboard.isEmpty());
        QTest::qWait(300);
        QCOMPARE(h.ui.questions.size(), 1);  // one copy is acted on once
        QCOMPARE(h.status().filter("Connecting").size(), 1);

        h.platform.clipboard = address;
        QVERIFY(QTest::qWaitFor([&] { return h.ui.questions.size() == 2; }, 5000));
        QVERIFY2(h.waitIdle(), qPrintable(h.dump()));
        QVERIFY(h.status().contains("Logged Off."));
        QCOMPARE(h.status().filter("Connecting").size(), 2);
    }

    void commandsBeforeTransfersAndTheQueueTurnsInactive()
    {
        PyFtpServer server;
        writeFile(server.root() + "/f.bin", "f");
        writeFile(server.root() + "/g.bin", "g");
        QDir().mkpath(server.root() + "/sub");
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        Harness h;
        QVERIFY(h.s->queueAlwaysActive());  // the default of a new data file
        h.s->setQueueAlwaysActive(false);
        // The order of commands and transfers on the one browsing connection.
        h.s->settings().sSimultaneousTransfers = 1;
        QVERIFY2(h.connect(server.port(), "test", "secret"), qPrintable(h.dump()));
        FolderEntry f;
        f.name = "f.bin";
        f.entry.size = 1;
        h.s->receive({f});
        h.s->acQueueTransfer();
        h.s->changeRemoteFolder("sub");
        QVERIFY2(QTest::qWaitFor([&] { return h.idle() && h.s->transferQueue().isEmpty(); }, 20000),
                 qPrintable(h.dump()));
        const QStringList sent = h.sent();
        QVERIFY(sent.indexOf("CWD sub") < sent.indexOf("RETR /f.bin"));
        QVERIFY(sent.lastIndexOf("MLSD") >= 0 && sent.lastIndexOf("MLSD") < sent.indexOf("RETR /f.bin"));

        // Run empty without "Always active": inactive, and a new entry waits.
        QVERIFY(QTest::qWaitFor([&] { return !h.s->queueActive(); }, 5000));
        SessionInspector::currentRemoteFolder(*h.s) = "/";
        f.name = "g.bin";
        h.s->receive({f});
        QTest::qWait(500);
        QCOMPARE(h.s->transferQueue().count(), 1);
        QVERIFY(!h.sent().contains("RETR /g.bin"));
        h.s->acQueueTransfer();
        QVERIFY2(QTest::qWaitFor([&] { return h.s->transferQueue().isEmpty() && h.idle(); }, 20000),
                 qPrintable(h.dump()));
        QCOMPARE(readFile(h.local("g.bin")), QByteArray("g"));

        // "Always active" keeps it active when empty.
        h.s->setQueueAlwaysActive(true);
        QTest::qWait(500);
        QVERIFY(h.s->queueActive());
    }
};

QTEST_GUILESS_MAIN(TestTimer)
#include "test_timer.moc"
