// Takes the README's pictures of the real window: connected to a server and
// showing its folder, the site manager, the transfer prompt and the
// permissions window. scripts/screenshots runs it under Xvfb against the
// demo server.
//
//   glimmerftp-screenshots <output folder> ftp://user:password@host:port/

#include "listing/entry_date.h"
#include "session/session.h"
#include "sites/site_fields.h"
#include "ui/dialog_user_interaction.h"
#include "ui/form_chmod.h"
#include "ui/form_main.h"
#include "ui/form_sites.h"
#include "ui/form_xfer_action.h"
#include "ui/pane_view.h"
#include "ui/platform_qt.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <cstdio>
#include <memory>

namespace {

bool save(QWidget* widget, const QString& file)
{
    QApplication::processEvents();
    const bool ok = widget->grab().save(file);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(file));
    return ok;
}

bool waitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 20000); }

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: glimmerftp-screenshots <output folder> ftp://user:password@host:port/\n");
        return 2;
    }
    const QString out = args[1];
    const QUrl url(args[2]);
    QDir().mkpath(out);
    QTemporaryDir data;

    DialogUserInteraction ui;
    QtPlatform platform;
    auto window = std::make_unique<TFormMain>();
    auto session = std::make_unique<Session>(ui, platform, &window->iconCache());
    ui.setParentWidget(window.get());
    window->attachSession(*session);
    window->FormCreate({}, data.filePath(QStringLiteral("glimmerftp.dat")));
    session->settings().sCheckForNewVersion = false;
    window->resize(1000, 680);
    window->setViewStyle(ListStyleReport);
    window->show();
    if (!waitFor([&] { return session->timerTag() >= 2; }))
        return 1;

    // A small site tree to show in the site manager.
    SiteTree& sites = session->sites();
    const SiteResult folder = sites.newFolder(sites.root(), QStringLiteral("Work"));
    const SiteResult site = sites.newSite(folder.node);
    sites.applyEdit(site.node, SiteFields{QStringLiteral("Demo server"), url.host(), QString::number(url.port(21)),
                                          url.userName(), url.password(), QStringLiteral("/"), QString(), true});
    sites.newSite(sites.newFolder(sites.root(), QStringLiteral("Mirrors")).node);
    sites.sort();

    session->setCurrentLocalFolder(QDir::homePath() + QDir::separator());
    window->fillLocalPane();
    session->setQuickConnectAddress(url.host());
    session->setQuickConnectPort(QString::number(url.port(21)));
    session->setQuickConnectUser(url.userName());
    session->setQuickConnectPassword(url.password());
    session->acConnectExecute(true);
    if (!waitFor([&] {
            return session->engineReady() && !session->currentRemoteFolder().isEmpty() &&
                   !session->hasQueuedCommands() && window->rlv->model()->rowCount() > 0;
        }))
        return 1;
    // Queued and waiting, to show the queue with rows in it.
    session->QueueStop();
    window->rlv->selectAllRows();
    session->receive(window->rlv->selectedEntries());
    window->setLocalPaneFocused(false);  // the selection the menus act on
    bool ok = save(window.get(), out + QStringLiteral("/main-window.png"));

    TFormSites* manager = window->siteManager();
    manager->reload();
    manager->selectNode(site.node);
    manager->show();
    ok = save(manager, out + QStringLiteral("/site-manager.png")) && ok;
    manager->hide();

    // Both dialogs go before the window that is their parent.
    auto prompt = std::make_unique<TFormXFerAction>(window.get());
    tQueueEntry remote;
    remote.size = 2310;
    remote.date = entryDateFromParts(2026, 11, 30, 9, 41);
    const QString question = QStringLiteral("The file \"") + QDir::homePath() +
                             QStringLiteral("/readme.txt\" already exists locally.") +
                             transferPromptDetails(remote, false, 1024, entryDateFromParts(2026, 12, 1, 17, 5));
    prompt->Label1->setText(QString(question)
                                .replace(QStringLiteral("\r\r\n"), QStringLiteral("\n\n"))
                                .replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    prompt->Tag = 1;
    prompt->show();
    ok = save(prompt.get(), out + QStringLiteral("/transfer-prompt.png")) && ok;
    prompt.reset();

    auto chmod = std::make_unique<TFormChMod>(window.get());
    chmod->setCurrentModes({755, 644});  // a folder and a file: the boxes where they differ are left alone
    chmod->show();
    ok = save(chmod.get(), out + QStringLiteral("/permissions.png")) && ok;
    chmod.reset();

    window->close();
    window.reset();
    session.reset();
    return ok ? 0 : 1;
}
