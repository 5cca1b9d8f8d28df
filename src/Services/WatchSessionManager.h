#pragma once
// The one-way link to the companion watch application: it sends the whole subscription list
// as {"bookmarks":[…]} (each podcast in its JSON form) whenever the main screen comes on
// screen and after each new subscription, never before the library has been read. Whatever the companion sends is accepted and
// ignored. With no companion reachable nothing is sent and nothing is queued.
#include "platform/system/WatchSession.h"

#include <QByteArray>
#include <QObject>
#include <optional>

class WatchSessionManager : public QObject, public WatchSessionDelegate {
    Q_OBJECT
public:
    static WatchSessionManager& shared();

    // The default session when watch sessions are supported, else null. Set once.
    WatchSession* session() const { return m_session; }

    // At launch: becomes the session's delegate and activates it (when there is a session).
    void activateSession();

    void send(const QByteArray& data, WatchSession::ReplyHandler replyHandler = {},
              WatchSession::ErrorHandler errorHandler = {});

    // The message of the current subscriptions; nullopt when it cannot be encoded.
    static std::optional<QByteArray> bookmarksMessage();
    // Builds that message and sends it; prints "error saving to watch" when encoding fails.
    // Before the library's first read, it does so right after that read instead.
    void sendBookmarks();

    // Delegate callbacks: nothing is done with any of them.
    void activationDidComplete(bool activated) override;
    void sessionDidDeactivate() override;
    void didReceiveMessageData(const QByteArray& data) override;

private:
    WatchSessionManager();

    WatchSession* m_session = nullptr;
};
