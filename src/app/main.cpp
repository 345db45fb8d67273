// Glimmer FTP: the window over one FTP session.
//
//   glimmerftp [ftp://user:password@host:port/folder] [-ConnectTo="/Sites/Name"]
//              [-debug] [-DataFile=path]
//
// An ftp:// address among the arguments goes into the quick-connect address
// field and is connected to once the window is up.

#include "session/allocator_tuning.h"
#include "session/session.h"
#include "ui/dialog_user_interaction.h"
#include "ui/form_main.h"
#include "ui/platform_qt.h"
#include "ui/termination_signals.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <memory>

int main(int argc, char* argv[])
{
    tuneAllocatorForTransfers();
    QApplication app(argc, argv);
    // Ended by a signal, the program saves as if its window were closed.
    TerminationSignals terminate;
    QApplication::setApplicationName(QStringLiteral("Glimmer FTP"));
    QApplication::setApplicationVersion(QStringLiteral(GLIMMER_VERSION));

    QStringList arguments = app.arguments();
    arguments.removeFirst();

    DialogUserInteraction ui;
    QtPlatform platform;
    auto window = std::make_unique<TFormMain>();
    auto session = std::make_unique<Session>(ui, platform, &window->iconCache());
    ui.setParentWidget(window.get());
    platform.setDesktop(
        &ui,
        [log = QPointer<Session>(session.get())](const QString& text) {
            if (log)
                log->logStatus(text);
        },
        window.get());
    window->attachSession(*session);
    window->FormCreate(arguments);
    window->show();
    QObject::connect(&terminate, &TerminationSignals::received, window.get(), [&] {
        window->FormClose();
        window->FormDestroy();
        // Every event loop ends, a modal window's too.
        QCoreApplication::exit(0);
    });

    QString address;
    for (const QString& argument : arguments)
        for (const QLatin1String scheme :
             {QLatin1String("ftp://"), QLatin1String("ftpes://"), QLatin1String("ftps://")})
            if (argument.startsWith(scheme, Qt::CaseInsensitive))
                address = argument;
    if (!address.isEmpty()) {
        // After the first tick, which fills the quick-connect fields from the
        // data file and would overwrite the address.
        QObject::connect(&session->timer(), &QTimer::timeout, session.get(), [&, fired = false]() mutable {
            if (fired || session->timerTag() < 1)
                return;
            fired = true;
            if (!session->isConnectIdle())
                return;
            session->setQuickConnectAddress(address);
            session->acConnectExecute(true);
        });
    }

    const int code = app.exec();
    // The window goes first: its queue view still watches the session's queue.
    window.reset();
    session.reset();
    return code;
}
