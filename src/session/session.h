#pragma once

// The session: everything that lives for the whole run of the program and
// its one FTP session, without any window. The engine `ftp`, the command
// queue, the remote folder cache, the transfer queue, the log, the settings
// record and the session globals are owned here; the connection controller,
// the command queue processor, the transfer queue runner, the request
// completion handler and the main timer loop are its handlers.
//
// The window shows the visible state held here (the caption and image of
// `acConnect`, the titles, the status panels, the queue's activity) and calls
// these operations; the command-line front end drives the same class.
//
// All of it runs on the one thread of the event loop. No handler starts engine
// work directly except the dispatch step of timerTimer (and the PWD that
// follows a successful CWD): everything else is queued.

#include "engine/ftp_client.h"
#include "listing/folder_cache.h"
#include "listing/remote_names.h"
#include "person/log_model.h"
#include "queue/command_queue.h"
#include "queue/queue_progress.h"
#include "queue/transfer_queue.h"
#include "session/password_vault.h"
#include "session/session_platform.h"
#include "sites/site_tree.h"
#include "store/data_file.h"
#include "store/program_data.h"
#include "store/saved_queue.h"
#include "store/site_object.h"
#include "store/stream_container.h"

#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <array>
#include <optional>

class IconCache;
class TransferConnection;
class UserInteraction;

// Whether the client's last request was a transfer that moved bytes (its
// target now holds the start of the file).
bool movedBytes(const TFtpClient& client);

// The TLS mode an address's scheme names: "ftp" explicit if offered,
// "ftpes" explicit required, "ftps" implicit. `known` is false for any other
// scheme (or none), which gives the default too.
FtpTlsMode tlsModeOfScheme(const QString& protocol, bool* known);

enum class GaugeStyle { Percent, Indeterminate };

// The question before a remote delete, which cannot be undone: it names what
// goes, "Delete 3 files and 1 folder tree from the server?".
QString remoteDeleteQuestion(const QList<FolderEntry>& selected);

// The lines the overwrite / resume / skip prompt adds to its question: the
// size and date of the source and of the existing target, so that the
// answer can be judged. targetDate 0 (or NaN) when it is not known.
QString transferPromptDetails(const tQueueEntry& entry, bool upload, qint64 targetSize, double targetDate);

class Session : public QObject {
    Q_OBJECT
public:
    static inline const QString ConnectCaption = QStringLiteral("Connect");
    static inline const QString DisconnectCaption = QStringLiteral("Disconnect");
    static constexpr int PanelCount = 7;
    static constexpr int KeepAliveSeconds = 55;
    static constexpr int RemoteHistoryLimit = 10;

    Session(UserInteraction& ui, SessionPlatform& platform, IconCache* icons = nullptr, QObject* parent = nullptr);
    ~Session() override;

private:
    // ---- what only the session drives -----------------------------------------
    // The engine, the command queue, the folder cache and the session globals
    // are the session's own: the front ends ask through the operations and
    // the signals below. The session's white-box tests read them through
    // SessionInspector (tests/session/session_harness.h).
    friend class SessionInspector;
    TFtpClient ftp;
    ::CommandQueue CommandQueue;
    ::RemoteFolderCache RemoteFolderCache;
    // The bytes of remote names that are not UTF-8, for this session.
    RemoteNames remoteNames;
    StreamContainer strm;
    std::array<QString, ProgramData::HistoryCount> m_localFolderHistory;
    int RetryCount = -1;  // -1: no automatic reconnection armed
    bool ConnectWanted = false;
    double DisconnectTime = 0.0;
    double LastActivityTime = 0.0;
    QString BaseTitle = QStringLiteral("Glimmer FTP");
    bool CaptureLoginMessage = false;
    QString ListFileName;
    bool RecursiveListing = false;
    int RecursiveDepth = 0;  // level of the recursive listing below the walk's first folder
    bool IgnoreMkdirError = false;
    quint8 ListingStyle = 0;
    QStringList Arguments;                   // the command line, program name excluded
    std::optional<tSiteObject> CurrentSite;  // created on first use
    QString CurrentRemoteFolder;
    QString CurrentLocalFolder;
    std::optional<FtpTlsMode> TlsModeOverride;
    QList<QByteArray> TrustForRun;
    // The quick-connect fields.
    QString m_quickConnectAddress;
    QString m_quickConnectUser;
    QString m_quickConnectPassword;
    QString m_quickConnectPort;

    TransferQueue qLv;
    LogModel logwin;
    ProgramData m_settings;
    SiteTree m_sites;
    // The passwords of the sites and the quick-connect fields in the keyring.
    // Writable by default (the window); the command line makes it read-only.
    PasswordVault m_passwords;

public:
    // ---- the models the front ends show, and settings and sites access ---------
    // The transfer queue (qLv) and the log (logwin) are shown by the
    // window's views, which follow their signals and change them only through
    // the session's operations (see "queue and log control" below); the
    // settings record, the site tree and the password vault are what the
    // preferences window, the site manager and the command line's options
    // edit.
    const TransferQueue& transferQueue() const { return qLv; }
    const LogModel& logModel() const { return logwin; }
    ProgramData& settings() { return m_settings; }
    const ProgramData& settings() const { return m_settings; }
    SiteTree& sites() { return m_sites; }
    PasswordVault& passwords() { return m_passwords; }

    // The current folders: the remote one "/..../" (empty until known), the
    // local one ending with the platform's separator.
    const QString& currentRemoteFolder() const { return CurrentRemoteFolder; }
    const QString& currentLocalFolder() const { return CurrentLocalFolder; }
    void setCurrentLocalFolder(const QString& folder) { CurrentLocalFolder = folder; }
    // The site of the connection (created on first use).
    const std::optional<tSiteObject>& currentSite() const { return CurrentSite; }
    void setCurrentSite(const tSiteObject& site) { CurrentSite = site; }

    // FTP over TLS: the command line's --tls (instead of the site's or the
    // address's mode) and --trust (certificates accepted for this run).
    std::optional<FtpTlsMode> tlsModeOverride() const { return TlsModeOverride; }
    void setTlsModeOverride(std::optional<FtpTlsMode> mode) { TlsModeOverride = mode; }
    void setTrustForRun(const QList<QByteArray>& fingerprints) { TrustForRun = fingerprints; }

    // The quick-connect fields, as typed.
    const QString& quickConnectAddress() const { return m_quickConnectAddress; }
    const QString& quickConnectUser() const { return m_quickConnectUser; }
    const QString& quickConnectPassword() const { return m_quickConnectPassword; }
    const QString& quickConnectPort() const { return m_quickConnectPort; }
    void setQuickConnectAddress(const QString& text) { m_quickConnectAddress = text; }
    void setQuickConnectUser(const QString& text) { m_quickConnectUser = text; }
    void setQuickConnectPassword(const QString& text) { m_quickConnectPassword = text; }
    void setQuickConnectPort(const QString& text) { m_quickConnectPort = text; }

    // Remote operations are queued and not yet all done.
    bool hasQueuedCommands() const { return !CommandQueue.isEmpty(); }
    // The remote folders listed so far (the panes and the command line read
    // listings here).
    const ::RemoteFolderCache& folderCache() const { return RemoteFolderCache; }
    // The temporary file the last listing was received into.
    QString listingFile() const { return ListFileName; }
    // Automatic reconnection: -1 not armed, else the attempts made.
    int retryCount() const { return RetryCount; }
    // The log-in message is still being collected.
    bool capturingLoginMessage() const { return CaptureLoginMessage; }

    // ---- visible state --------------------------------------------------------
    QString connectCaption() const { return m_connectCaption; }
    bool isConnectIdle() const { return m_connectCaption == ConnectCaption; }
    // What acConnect does when triggered now; the window picks its image.
    enum class ConnectAction { Connect, Disconnect };
    ConnectAction connectAction() const { return isConnectIdle() ? ConnectAction::Connect : ConnectAction::Disconnect; }
    QString windowCaption() const { return m_windowCaption; }
    QString applicationTitle() const { return m_applicationTitle; }
    QString panel(int index) const { return m_panels[size_t(index)]; }
    // Off where nothing shows the queue's totals (glimmerftp-cli writing to
    // no terminal): then they are not worked out after every file.
    void setQueueTotalsShown(bool shown) { m_queueTotalsShown = shown; }
    int gaugeValue() const { return m_gauge; }
    // Written on the gauge while the queue runs: "3 of 12 files".
    QString gaugeText() const { return m_gaugeText; }
    GaugeStyle gaugeStyle() const { return m_gaugeStyle; }
    bool queueAlwaysActive() const { return qLv.alwaysActive(); }
    bool queueActive() const { return qLv.isActive(); }
    const QStringList& loginMessage() const { return m_loginMessage; }
    QString remotePathText() const { return m_remotePath; }  // rCombo
    const QStringList& remotePathHistory() const { return m_remoteHistory; }
    bool debugMenuVisible() const { return m_debugMenu; }
    // The status bar's padlock: how the session is protected, and the text
    // shown on hover (protocol, cipher, certificate).
    enum class Security { None, Plain, Encrypted };
    Security security() const { return m_security; }
    QString securityText() const { return m_securityText; }
    int timerTag() const { return m_timerTag; }
    // Connected, the engine ready, and the completion of its last request
    // handled: the engine turns ready a moment before its completion event
    // arrives, and nothing new may start in between.
    bool engineReady() const;

    // The control connection is open (connected, logged in or on the way).
    bool isConnected() const { return ftp.ControlSocketOpen(); }
    // The server's last reply, as the person reads it.
    QString lastServerReply() const { return QString::fromUtf8(ftp.LastResponse()).trimmed(); }
    // Files the queue moves at once now: the preference, lowered for this
    // session when the server refused further connections.
    int simultaneousTransfers() const;
    // Transfer connections open (connecting, idle or working).
    int openTransferConnections() const;
    // The host the engine talks to, as the transfer queue records it.
    QString serverHost() const { return QString::fromUtf8(ftp.HostName()); }

    // A line of the program's own in the log ("§" + text).
    void logStatus(const QString& text) { log(text); }
    // The lines of Debug › Session Information.
    QStringList sessionInformation() const;

    QTimer& timer() { return m_timer; }
    UserInteraction& ui() { return m_ui; }
    SessionPlatform& platform() { return m_platform; }

    // ---- start-up and shutdown (session_startup.cpp) --------------------------
    // The creation of the main window without the window: switches, the data
    // file (at dataFile, or where dataFilePath() says), the timer started.
    // With KeepAside a data file that cannot be used is moved out of the way
    // and the person is told once where it went; with LeaveInPlace nothing
    // is moved or said, and the caller reads dataFileStatus().
    void FormCreate(const QStringList& arguments, const QString& dataFile = QString(),
                    UnusableDataFile unusable = UnusableDataFile::KeepAside);
    // Closing and destruction: the sites and the settings written back.
    void FormClose();
    bool FormDestroy();
    // Writes the settings and the sites into the data file now (atomically).
    // At exit the container is cleared afterwards and a failure goes to the
    // bug-report window; a save during the run (after a change) keeps the
    // container, with streams of other versions, for the next one and logs
    // a failure instead of opening a window the person did not ask for.
    bool saveDataFile(bool atExit);
    QString dataFile() const { return m_dataFile; }
    // Why the stored settings were not used at start, if they were not.
    const StoreStatus& dataFileStatus() const { return m_dataFileStatus; }
    // The keyring has answered the start-up's reads (or the wait is over):
    // the first tick waits for this.
    bool passwordsSettled() { return m_passwords.readsSettled(m_platform.now()); }
    // Window fields that are stored at exit; the window keeps them current.
    // The first entries of the local path box's history, newest first.
    void setLocalFolderHistory(const QStringList& history)
    {
        for (size_t i = 0; i < m_localFolderHistory.size(); ++i)
            m_localFolderHistory[i] = history.value(qsizetype(i));
    }

    // The engine's time-out and kept file times from the settings.
    void applyEngineSettings();

    // ---- the queue kept between runs (session_saved_queue.cpp) ----------------
    // The window keeps its transfer queue from one run to the next, in a file
    // beside the data file; the command line never reads or writes it. Set
    // before FormCreate.
    void setKeepsQueueBetweenRuns(bool on) { m_keepsQueue = on; }
    QString savedQueueFile() const;

    // ---- connection controller (session_connect.cpp) --------------------------
    void acConnectExecute(bool bySender);
    // Enter in a quick-connect field: connects only while idle.
    void QuickConnectEnter();
    void tbAnonymousClick();
    void ftpDisplay(QByteArray& msg);
    void ftpSessionClosed(int error);
    void acStopExecute();
    // session_tls.cpp: the engine's certificate question and TLS changes.
    void ftpCertificate(const FtpCertificate& certificate, bool& accept);
    void ftpTlsChanged();
    // The site manager's Connect: the site becomes the current site and its
    // values go into the quick-connect fields.
    void connectToSite(const tSiteObject& site);
    // A connection to an address ("ftp://user:pass@host/", "host"), the port
    // when the address names none (empty: the scheme's), changing to
    // startFolder after the log-in (empty: the server's start folder).
    void connectToAddress(const QString& address, const QString& port, const QString& startFolder);
    // One check of the automatic reconnection (a step of the tick).
    void reconnectionCheck();
    // The running transfer waits again, to resume after the reconnection.
    void keepQueueForReconnection();

    // ---- command queue (session_commands.cpp) ---------------------------------
    void ProcessCommandQueue();
    void listingDone(bool ok);

    // ---- transfer queue (session_transfers.cpp) -------------------------------
    void StartQueueHead();
    void QueueStop();
    void acQueueTransfer();
    void setQueueAlwaysActive(bool on);
    // Whether a finished upload lists the remote folder again to show the
    // new file (the window); without a pane to show it (the command line) the
    // folder is only marked stale and the session ends at the upload's reply.
    void setListsAfterUploads(bool on) { m_listsAfterUploads = on; }
    // acQueueDelete: Yes to the running-row question runs Stop.
    void acQueueDelete();
    // "Retry failed": every failed entry waits again at the end of the queue,
    // which is activated. "Remove failed" is qLv.removeFailed().
    void retryFailedTransfers();
    void QueueUploadFolder(const QString& localFolder, const QString& remoteFolder);

    // ---- queue and log control (session_queue_control.cpp) ---------------------
    // The person's operations on the queue's rows, with the queue's rules
    // (running rows stay where they are, see TransferQueue).
    void queueMoveUp();
    void queueMoveDown();
    // "Remove failed": returns how many went.
    int removeFailedTransfers();
    // The queue view's selection and focus, kept in the rows because the
    // queue's move and delete rules work on them.
    void setQueueRowSelected(int row, bool selected);
    void setQueueFocus(int row);
    // acLogClear and acLogAutoScroll.
    void clearLog();
    void setLogAutoScroll(bool on);

    // ---- producers of remote work (session_producers.cpp) ---------------------
    void changeRemoteFolder(const QString& folder);  // double click, path box
    void remoteGoUp();
    void renameRemote(const QString& oldName, const QString& newName);
    void newRemoteFolder(const QString& name);
    void deleteRemote(const QList<FolderEntry>& selected);
    void chmodRemote(const QString& mode, const QStringList& names);
    // Every transfer-queue entry the front ends ask for is built here.
    // Receive: every selected remote row of fromFolder (the current remote
    // folder when empty) queued as a download into the current local folder;
    // unsafe names are skipped with a log line.
    void receive(const QList<FolderEntry>& selected, const QString& fromFolder = QString());
    // Send: every selected row of the local fromFolder (the current local
    // folder when empty) queued as an upload into the current remote folder.
    void send(const QList<FolderEntry>& selected, const QString& fromFolder = QString());
    // Files and folders dropped from the desktop: uploads into the current
    // remote folder.
    void sendLocalPaths(const QList<QFileInfo>& files);
    // Manual receive of a typed remote path (a folder ends with "/", a
    // relative one is in the current remote folder); a text that names no
    // file or folder is refused with a message.
    void receiveTypedPath(const QString& typed);
    // Open and View of a remote file: a download with the open or view flag.
    void openRemoteFile(const FolderEntry& file, bool view);
    void refreshRemote();

    // ---- request completion (session_done.cpp) ---------------------------------
    void ftpRequestDone(TFtpRequest rqType, int error);

    // ---- main timer loop (session_timer.cpp) ------------------------------------
    void timerTimer();

signals:
    void connectActionChanged();
    void queueAlwaysActiveChanged(bool on);  // the check of acQueueAlwaysActive
    void titlesChanged();
    void panelsChanged();
    // Fill the remote pane from the cached folder path.
    void remotePaneFilled(const QString& path);
    void remotePaneCleared();
    // Fill the local pane from CurrentLocalFolder again.
    void localPaneRefresh();
    void loginMessageLine(const QString& line);
    void loginMessageRequested();    // acViewLoginMsg
    void siteManagerRequested();     // acSiteMgr
    void switchBrowsersRequested();  // acViewSwitchBrowsers
    void menusUpdateRequested();     // the actions' enabled states
    void securityChanged();
    // The session changed a setting (a certificate trusted always): save.
    void settingsChanged();
    // A note of the engine's own ("!" lines never reach the log): the last
    // one says why a connection that never got a reply failed.
    void engineNote(const QString& text);
    // The server refused the listing of a folder the person asked for (not
    // a step of a recursive walk, which reports its refusals when it ends).
    void listingRefused(const QString& folder, const QString& reason);

private:
    // session_startup.cpp
    void tellUnusableDataFile(const DataFileLoad& loaded);

    // session_connect.cpp
    void setConnectState(bool connecting);
    void setTitles(const QString& applicationTitle, const QString& windowCaption);
    void log(const QString& statusText);

    // session_commands.cpp
    void setCaptionWorking(const QString& text);
    void runList(const QueuedCommand& cmd);
    void fillRemotePane(const QString& path);
    void downloadBufferedFolder(const QueuedCommand& cmd);
    void deleteBufferedFolder(const QueuedCommand& cmd);
    // A folder of a recursive walk whose contents stay unknown: forgotten
    // from the cache, logged, and kept for the report at the walk's end.
    void walkFailure(const QString& folder, const QString& message, const QString& reason);
    void reportWalkFailures(const QString& message);
    // Called when a CWD failed: true when it was a step of a recursive walk
    // below its first folder, which then goes on without that folder.
    bool walkStepRefused();

    // session_transfers.cpp
    // An entry the engine refused to start: marked failed with the reason,
    // and the queue goes on.
    void failQueueEntry(int index, const QString& reason);
    // Starting a file entry on a connection (the browsing one or a transfer
    // connection): what the start needs next from the caller.
    enum class FileStart {
        Started,    // the transfer runs
        NeedsType,  // switch TYPE, then start again
        NeedsSize,  // SIZE was sent for the upload's target; start again after it
        Deferred,   // a question about another entry is open: try again later
        Ended,      // skipped, failed or given back: the connection is free
    };
    enum class Settle { Decided, Deferred, GivenUp };
    FileStart startFile(int& index, TFtpClient& client);
    FileStart startDownloadFile(int& index, TFtpClient& client);
    FileStart startUploadFile(int& index, TFtpClient& client);
    void startDownloadFolder(int head);
    Settle settleAction(int& index, const QString& prompt);
    std::optional<FileStart> settleExisting(int& index, const QString& from, const QString& prompt);
    void backToWaiting(int connection, const QString& from);
    double remoteFileDate(const QString& remotePath) const;
    bool modeFits(const TFtpClient& client, const QString& name) const;
    // A remote path or name (as the panes and the queue hold it) in the bytes
    // the server knows it by.
    QByteArray wire(const QString& remotePath) const { return remoteNames.encode(remotePath); }
    // The cached listing's row of a remote path; nullptr when not listed.
    const FolderEntry* listedEntry(const QString& remotePath) const;
    void pushTypeSwitch();

    // session_done.cpp
    // The end of a file transfer on a connection (0 the browsing one).
    void fileTransferEnded(int index, const TFtpClient& client, int error, int connection, bool stopped);
    void downloadFinished(int index, const TFtpClient& client, int error, int connection);
    void uploadFinished(int index, const TFtpClient& client, int error, int connection);
    // The running entry after its transfer: removed when it succeeded (or
    // the person deleted it), kept as failed with the reason otherwise.
    void transferEnded(int head, bool ok, const QString& reason);
    void resetTransferPanels();
    void completionSound();
    void stopRoutineWithError(const QString& message);

    // session_parallel.cpp: the transfer connections
    int transferConnectionLimit() const;  // 0: files run on the browsing connection
    bool browsingConnectionMovesFile() const;
    TransferConnection* transferConnection(int number) const;
    void logOn(int connection, const QString& text);
    bool folderStillToMake(const QString& remotePath) const;
    void dispatchTransfers();
    void openTransferConnection();
    void removeTransferConnection(TransferConnection* lane);
    void assignEntry(TransferConnection* lane, int index);
    void releaseTransferConnection(TransferConnection* lane);
    void runOnTransferConnection(TransferConnection* lane);
    void transferConnectionDone(int number, TFtpRequest rqType, int error);
    void transferConnectionClosed(int number, int error);
    void transferConnectionRefused(TransferConnection* lane);
    void transferConnectionDropped(TransferConnection* lane);
    // The browsing connection ended: every transfer connection goes, its
    // entry waiting again.
    void closeTransferConnections();
    void stopTransferConnections();
    void transferConnectionsTick();
    // Each running entry's row gets its connection's byte count.
    void transferConnectionsProgress();
    // A running entry waits again (resumed when resume is set).
    void giveBack(int index, bool resume);

    // session_saved_queue.cpp
    void loadSavedQueue();
    // The first tick asks whether to restore what the last run left, before
    // any connection starts.
    void offerSavedQueue();
    void restoreTransfers(const SavedQueue& saved);
    // At exit: the entries still in the queue are written (running ones as
    // waiting), or the file is removed when none are left.
    void saveQueueForNextRun();
    SavedQueue queueForNextRun();
    // A log-in succeeded: restored entries run only on the server they were
    // queued on; on another server they are removed.
    void claimRestoredTransfers();
    // The session ended: the queue goes with it, except restored entries
    // whose server has not been logged in to yet.
    void dropQueueWithSession();

    // session_queue_control.cpp: the status panels show the queue's totals
    // (files and bytes done of those queued, rate, time left) while it runs;
    // the totals start afresh once it has run dry or was stopped.
    void showQueueTotals();
    double m_queueRunStart = -1.0;  // the start of the run's first transfer; -1 before

    // session_timer.cpp
    void progressDisplay();
    void clipboardMonitor();
    void keepAlive();
    void scheduleExtraTick();
    void startupPhase1();
    void startupPhase2();

    void setPanel(int index, const QString& text);
    void updateSecurity();
    void setGauge(int value, GaugeStyle style);
    void setGaugeText(const QString& text);

    UserInteraction& m_ui;
    SessionPlatform& m_platform;
    QTimer m_timer;
    int m_timerTag = 0;
    bool m_awaitingDone = false;
    // Completions still to come for requests of a session that has ended
    // (aborted by a disconnect, or cut by the server); they are not handled.
    int m_staleDones = 0;
    bool m_extraTickPending = false;
    // The log-in of the current connection has succeeded (a session that
    // ends without it was never up, and is not reported as one the server
    // ended).
    bool m_loggedIn = false;

    struct WalkFailure {
        QString folder;  // remote path, ending in "/"
        QString message;
        QString reason;
    };
    QList<WalkFailure> m_walkFailures;  // of the recursive walk running or just ended

    QString m_connectCaption = ConnectCaption;
    QString m_windowCaption;
    QString m_applicationTitle;
    std::array<QString, PanelCount> m_panels;
    bool m_queueTotalsShown = true;
    int m_gauge = 0;
    QString m_gaugeText;
    GaugeStyle m_gaugeStyle = GaugeStyle::Percent;
    QStringList m_loginMessage;
    qsizetype m_loginMessageBytes = 0;
    static constexpr qsizetype kLoginMessageLimit = 64 * 1024;
    QString m_remotePath;
    QStringList m_remoteHistory;
    QString m_quoteText;  // the raw command last sent, as the person reads it
    // Folders this session made (MKD answered 257): empty but for what the
    // queue sends into them.
    QSet<QString> m_createdFolders;
    bool m_debugMenu = false;
    QString m_dataFile;
    Security m_security = Security::None;
    QString m_securityText;
    bool m_tlsLogged = false;  // the TLS (or clear-text) line was logged
    bool m_dataProtectionAsked = false;

    // The queue kept between runs.
    struct QueueServer {
        QString host;
        QString port;
        QString user;
        QStringList foldersToMake;  // made once it is logged in to
    };
    bool m_keepsQueue = false;
    std::optional<SavedQueue> m_savedQueue;       // read at start, until the offer is answered
    std::optional<QueueServer> m_restoredServer;  // restored entries wait for a log-in to it
    bool m_offeringQueue = false;                 // the question is open
    bool m_ended = false;                         // FormDestroy has run
    bool m_listsAfterUploads = true;
    StoreStatus m_dataFileStatus;

    // Simultaneous transfers (session_parallel.cpp).
    QMap<int, QPointer<TransferConnection>> m_transferConnections;  // by number
    int m_connectionCap = -1;                                       // the server's limit found this session; -1 none
    int m_refusedLogins = 0;                                        // failed log-ins of transfer connections in a row
    bool m_asking = false;                                          // the overwrite / resume / skip question is open
    bool m_browsingStopRequested = false;
    QString m_sizeEntry;          // the upload whose SIZE the browsing connection asks
    QString m_folderBeingMade;    // the MKD running on the browsing connection
    QHash<QString, int> m_drops;  // connections lost under an entry, by source
    // Files whose transfer connection was lost since the last log-in of one.
    QStringList m_lostTransfers;
    // A transfer connection's upload went into the current remote folder:
    // it is listed again once the queue has run empty.
    bool m_uploadedHere = false;
};
