#pragma once
// The link to a companion watch application. The companion listens on a local socket
// (default name "velloraph-watch"); while that socket accepts a connection the companion
// counts as paired, installed and reachable. Every message either way is one frame: a
// 4-byte big-endian length followed by that many bytes of data.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <deque>
#include <functional>

class QLocalSocket;

// What the session reports to its owner. Called on the thread the session lives on.
class WatchSessionDelegate {
public:
    virtual ~WatchSessionDelegate() = default;
    virtual void activationDidComplete(bool activated) = 0; // activated: a companion answered
    virtual void sessionDidDeactivate() = 0;                 // the companion closed the link
    virtual void didReceiveMessageData(const QByteArray& data) = 0;
};

class WatchSession : public QObject {
    Q_OBJECT
public:
    using ReplyHandler = std::function<void(const QByteArray& reply)>;
    using ErrorHandler = std::function<void(const QString& error)>;

    static constexpr qint32 maxFrameSize = 16 * 1024 * 1024;

    // Local sockets exist wherever the program runs.
    static bool isSupported() { return true; }
    static WatchSession& defaultSession();

    explicit WatchSession(QObject* parent = nullptr);
    ~WatchSession() override;

    // The companion's socket name; tests use a name of their own.
    void setSocketName(const QString& name);
    QString socketName() const { return m_socketName; }

    void setDelegate(WatchSessionDelegate* delegate) { m_delegate = delegate; }
    // Tries to reach the companion and reports the outcome to the delegate.
    void activate();

    // Each of these (re)connects when needed: true while the companion's socket accepts us.
    bool isPaired() { return connectToCompanion(); }
    bool isWatchAppInstalled() { return connectToCompanion(); }
    bool isReachable() { return connectToCompanion(); }

    // Sends one frame. The reply handler, when given, receives the companion's next frame;
    // the error handler hears of a failed write. Nothing is queued while unreachable.
    void sendMessageData(const QByteArray& data, ReplyHandler replyHandler = {}, ErrorHandler errorHandler = {});

private:
    bool connectToCompanion();
    void readFrames();
    void dropConnection();

    QString m_socketName = QStringLiteral("velloraph-watch");
    WatchSessionDelegate* m_delegate = nullptr;
    QLocalSocket* m_socket = nullptr;
    QByteArray m_incoming;
    std::deque<ReplyHandler> m_pendingReplies;
};
