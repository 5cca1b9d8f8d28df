/*
 * Links the subscription list to a watch session: shared() creates the single manager on first
 * call, holding the default session when sessions are supported; sendBookmarks encodes the list as
 * JSON and hands it to send, which drops it unless the watch is paired, has the app installed and
 * is reachable.
 */
#include "Services/WatchSessionManager.h"

#include "Model/GlobalStruct.h"
#include "Services/CloudDataManager.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/MainQueue.h"

#include <QJsonObject>

WatchSessionManager& WatchSessionManager::shared()
{
    // Allocated on the heap and never deleted, so the instance is never destroyed, even at program
    // exit.
    static WatchSessionManager* manager = new WatchSessionManager; // lives as long as the program
    return *manager;
}

WatchSessionManager::WatchSessionManager()
    : m_session(WatchSession::isSupported() ? &WatchSession::defaultSession() : nullptr)
{
}

void WatchSessionManager::activateSession()
{
    if (m_session) {
        m_session->setDelegate(this);
        m_session->activate();
    }
}

void WatchSessionManager::send(const QByteArray& data, WatchSession::ReplyHandler replyHandler,
                               WatchSession::ErrorHandler errorHandler)
{
    if (!m_session) {
        return;
    }
    if (!m_session->isPaired() || !m_session->isWatchAppInstalled() || !m_session->isReachable()) {
        return;
    }
    m_session->sendMessageData(data, std::move(replyHandler), std::move(errorHandler));
}

std::optional<QByteArray> WatchSessionManager::bookmarksMessage()
{
    return Json::write(QJsonObject{{QStringLiteral("bookmarks"), Podcast::toJsonArray(GlobalStruct::bookmarkedPodcasts)}});
}

void WatchSessionManager::sendBookmarks()
{
    // Before the library's first read the list in memory is not the user's: a companion that
    // mirrors it would empty itself. The message goes once the read has filled the list.
    CloudDataManager& library = CloudDataManager::shared();
    if (!library.libraryRead()) {
        // Deferred through a callback that calls sendBookmarks again; each call made before the
        // read registers a callback of its own.
        library.afterLibraryRead([this] { sendBookmarks(); });
        return;
    }
    const std::optional<QByteArray> message = bookmarksMessage();
    if (!message) {
        Console::print(QStringLiteral("error saving to watch"));
        return;
    }
    send(*message);
}

void WatchSessionManager::activationDidComplete(bool) {}

void WatchSessionManager::sessionDidDeactivate() {}

void WatchSessionManager::didReceiveMessageData(const QByteArray&)
{
    // Only an empty task is posted to the main queue; the received data is not read.
    MainQueue::async([] {});
}
