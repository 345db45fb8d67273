// What the window offers beyond the file operations: Find, Find Next and
// Group Select with wildcard masks, the site manager's Connect and the
// login-message window against a real server, "Paste URL", the enabled
// states of the actions, and the Debug menu's windows.

#include "test_dialog_support.h"
#include "test_window_support.h"

#include "sites/site_fields.h"
#include "sites/site_tree.h"
#include "store/data_file.h"
#include "support/pyftp_server.h"
#include "ui/form_memo.h"
#include "ui/form_preferences.h"
#include "ui/form_sites.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using testsupport::PyFtpServer;

class TestWindowExtras : public QObject {
    Q_OBJECT

private:
    static QStringList selectedNames(PaneView* pane)
    {
        QStringList out;
        for (const FolderEntry& e : pane->selectedEntries())
            out << e.name;
        out.sort();
        return out;
    }

private slots:
    void findAndGroupSelectWithMasks()
    {
        WindowHarness h;
        for (const char* name : {"a.txt", "b.TXT", "c.log", "data.txt", "notes"})
            QVERIFY(writeFile(h.local(name), "x"));
        h.showLocal(h.local());
        h.w->llv->setFocus();

        h.inputs << QStringLiteral("*.txt");
        h.w->acGroupSelect->trigger();
        QCOMPARE(selectedNames(h.w->llv), (QStringList{"a.txt", "data.txt"}));
        h.inputs << QStringLiteral("*");
        h.w->acGroupSelect->trigger();
        QCOMPARE(selectedNames(h.w->llv).size(), 5);

        // A plain word is found anywhere in a name; Find Next goes round.
        h.inputs << QStringLiteral("a");
        h.w->acFind->trigger();
        const QString first = selectedNames(h.w->llv).value(0);
        QVERIFY(first == QStringLiteral("a.txt") || first == QStringLiteral("data.txt"));
        h.w->acFindNext->trigger();
        const QString second = selectedNames(h.w->llv).value(0);
        QVERIFY(second != first);
        h.w->acFindNext->trigger();
        QCOMPARE(selectedNames(h.w->llv), QStringList{first});

        h.inputs << QStringLiteral("nothing*");
        h.w->acFind->trigger();
        QVERIFY(h.log.last().contains(QStringLiteral("Not found")));
    }

    void actionsFollowTheFocusedPaneAndTheConnection()
    {
        WindowHarness h;
        QVERIFY(writeFile(h.local("f.txt"), "x"));
        h.showLocal(h.local());
        h.select(h.w->llv, {QStringLiteral("f.txt")});
        h.w->updateActions();
        QVERIFY(h.w->acOpen->isEnabled());
        QVERIFY(h.w->acRename->isEnabled());
        QVERIFY(h.w->acDelete->isEnabled());
        // Nothing to send to and nothing on the other side while idle.
        QVERIFY(!h.w->acSend->isEnabled());
        QVERIFY(!h.w->acReceive->isEnabled());
        QVERIFY(!h.w->acChMod->isEnabled());
        QVERIFY(!h.w->acManualReceive->isEnabled());
        h.select(h.w->rlv, {});
        h.w->updateActions();
        QVERIFY(!h.w->acFolderNew->isEnabled());
        QVERIFY(!h.w->acOpen->isEnabled());
    }

    void siteManagerConnectsAndLoginMessageShows()
    {
        PyFtpServer::Options options;
        options.loginMessage = "Welcome aboard\nSecond line";
        PyFtpServer server(options);
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        WindowHarness h;
        h.s->settings().sShowLoginMessage = true;

        SiteTree& sites = h.s->sites();
        const SiteResult folder = sites.newFolder(sites.root(), QStringLiteral("Work"));
        const SiteResult site = sites.newSite(folder.node);
        sites.applyEdit(site.node, SiteFields{QStringLiteral("Alpha"), QStringLiteral("127.0.0.1"),
                                              QString::number(server.port()), QStringLiteral("test"),
                                              QStringLiteral("secret"), QStringLiteral("/"), QString(), false});
        h.w->acSiteMgr->trigger();
        TFormSites* manager = h.w->siteManager();
        QTRY_VERIFY(manager->isVisible());
        manager->reload();
        manager->selectNode(site.node);
        manager->connectButton->click();
        QVERIFY(!manager->isVisible());
        QVERIFY2(h.waitIdle(), qPrintable(h.dump()));
        QCOMPARE(h.w->tbAddress->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(h.w->tbPort->text(), QString::number(server.port()));

        QTRY_VERIFY(h.w->loginMessageWindow() && h.w->loginMessageWindow()->isVisible());
        QCOMPARE(h.w->loginMessageWindow()->windowTitle(), QStringLiteral("Login Message - Glimmer FTP"));
        const QString text = h.w->loginMessageWindow()->Memo1->toPlainText();
        QVERIFY2(text.contains(QStringLiteral("Welcome aboard")) && text.contains(QStringLiteral("Second line")),
                 qPrintable(text));
    }

    void siteManagerSaysWherePasswordsGo()
    {
        const QString note = QStringLiteral("Passwords are stored in the settings file: no keyring is available");
        {
            ScriptedKeyring none;
            none.available = false;
            WindowHarness h({}, {}, &none);
            h.w->acSiteMgr->trigger();
            TFormSites* manager = h.w->siteManager();
            QTRY_VERIFY(manager->isVisible());
            QTRY_VERIFY(manager->keyringNote->isVisible());
            QCOMPARE(manager->keyringNote->text(), note);
            QCOMPARE(h.log.filter(note).size(), 1);
        }
        WindowHarness h;
        h.w->acSiteMgr->trigger();
        TFormSites* manager = h.w->siteManager();
        QTRY_VERIFY(manager->isVisible());
        QVERIFY(!manager->keyringNote->isVisible());
        QVERIFY(h.log.filter(note).isEmpty());
    }

    void connectToAtStartUpAndTheAutomaticUpdateCheck()
    {
        PyFtpServer server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("sites.dat"));
        ScriptedKeyring keyring;  // the site's password goes there at the exit
        {
            WindowHarness h({}, data, &keyring);
            // The check for a new version is on by default and runs once, on
            // the second tick, marked automatic.
            QCOMPARE(h.platform.updateChecks, 1);
            h.s->settings().sCheckForNewVersion = false;
            SiteTree& sites = h.s->sites();
            const SiteResult site = sites.newSite(sites.newFolder(sites.root(), QStringLiteral("Work")).node);
            sites.applyEdit(site.node, SiteFields{QStringLiteral("Alpha"), QStringLiteral("127.0.0.1"),
                                                  QString::number(server.port()), QStringLiteral("test"),
                                                  QStringLiteral("secret"), QStringLiteral("/"), QString(), false});
            h.w->close();
        }
        WindowHarness h({QStringLiteral("-connectto=/Work/Alpha")}, data, &keyring);
        QCOMPARE(h.platform.updateChecks, 0);
        QVERIFY2(h.waitIdle(), qPrintable(h.dump()));
        QCOMPARE(h.w->acConnect->text(), QStringLiteral("Disconnect"));
        QCOMPARE(h.w->tbusername->text(), QStringLiteral("test"));

        WindowHarness missing({QStringLiteral("-ConnectTo=/Work/Beta")}, data, &keyring);
        QCOMPARE(missing.ui.messages, QStringList{QStringLiteral("Could not connect to /Work/Beta\r\r\n"
                                                                 "Site could not be found in the site manager")});
        QVERIFY(missing.s->isConnectIdle());
    }

    void pasteUrlConnectsToTheAddressOnTheClipboard()
    {
        PyFtpServer server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        QVERIFY(writeFile(server.root() + QStringLiteral("/sub/x.txt"), "x"));
        WindowHarness h;
        h.platform.clipboard = QStringLiteral("just text");
        h.w->acPasteUrl->trigger();
        QCOMPARE(h.ui.messages.size(), 1);
        QVERIFY(h.s->isConnectIdle());

        h.platform.clipboard = QStringLiteral("ftp://test:secret@127.0.0.1:%1/sub/").arg(server.port());
        h.w->acPasteUrl->trigger();
        QVERIFY2(h.waitIdle(), qPrintable(h.dump()));
        QTRY_COMPARE(WindowHarness::names(h.w->rlv), QStringList{"x.txt"});
    }

    void preferencesAppliedToThePanes()
    {
        WindowHarness h;
        QVERIFY(!h.w->rlv->model()->showsAttributes());
        QVERIFY(h.w->rlv->model()->humanSizes());  // a new data file
        onModal([](QWidget* modal) {
            auto* preferences = qobject_cast<TFormPreferences*>(modal);
            QVERIFY(preferences);
            preferences->sShowFTPAttrs->setChecked(true);
            preferences->sHumanSizes->setChecked(false);
            preferences->ok->click();
        });
        h.w->acPreferences->trigger();
        QVERIFY(h.s->settings().sShowFTPAttrs);
        QVERIFY(h.w->rlv->model()->showsAttributes());
        QCOMPARE(h.w->rlv->model()->columnCount(), 4);
        QVERIFY(!h.w->llv->model()->humanSizes());
    }

    void sitesAndPreferencesAreSavedWhenTheyChange()
    {
        WindowHarness h;
        const auto stored = [&] {
            StreamContainer strm;
            DataFileLoad load = loadDataFile(strm, h.defaultDataFile());
            SiteTree sites;
            sites.load(favoritesStream(strm));
            QStringList paths;
            for (const SiteNode* site : sites.sitesInTreeOrder())
                paths << SiteTree::treePath(site) + u'=' + QString::fromUtf8(site->site()->SiteHost);
            return std::make_pair(load.settings, paths);
        };
        QVERIFY(!QFile::exists(h.defaultDataFile()));

        // Two sites added in the site manager are in the file at once, not
        // only after a normal exit.
        TFormSites* manager = h.w->siteManager();
        manager->show();
        for (const QString& host : {QStringLiteral("one.example"), QStringLiteral("two.example")}) {
            manager->selectNode(h.s->sites().root());
            QTest::mouseClick(manager->newSite, Qt::LeftButton);
            QTest::keyClicks(manager->SiteHost, host);
        }
        QTRY_COMPARE(stored().second, (QStringList{"/New Site=one.example", "/New Site 2=two.example"}));

        onModal([](QWidget* modal) {
            auto* preferences = qobject_cast<TFormPreferences*>(modal);
            preferences->sRetries->setValue(6);
            preferences->ok->click();
        });
        h.w->acPreferences->trigger();
        QTRY_COMPARE(stored().first.sRetries, 6);
    }

    void debugMenuWindowsShowTheSession()
    {
        WindowHarness h({QStringLiteral("-debug")});
        h.platform.clipboard = QStringLiteral("clipboard words");
        h.w->acDebugClipboard->trigger();
        h.w->acDebugSessionInfo->trigger();
        QStringList texts;
        for (TFormMemo* memo : h.w->findChildren<TFormMemo*>())
            if (memo->isVisible())
                texts << memo->Memo1->toPlainText();
        QCOMPARE(texts.size(), 2);
        QVERIFY(texts.join(u'\n').contains(QStringLiteral("clipboard words")));
        QVERIFY(texts.join(u'\n').contains(QStringLiteral("Current local folder: ") + h.s->currentLocalFolder()));
    }
};

QTEST_MAIN(TestWindowExtras)
#include "test_window_extras.moc"
