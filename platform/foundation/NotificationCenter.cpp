/*
 * Keeps observers in a vector in the order they were added, and delivers each notification to
 * every observer whose name matches. post delivers at once on the GUI thread and otherwise queues
 * a copy through MainQueue. An observer tied to a context object is removed when that object's
 * destroyed signal arrives, and its QPointer lets delivery skip it if the object is already gone.
 */
#include "platform/foundation/NotificationCenter.h"

#include "platform/foundation/MainQueue.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter* center = new NotificationCenter; // lives as long as the program
    return *center;
}

NotificationCenter::Token NotificationCenter::addObserver(const QString& name, QObject* context, Handler handler)
{
    // Tokens count up from 1 and are never handed out twice, so removing a stale token removes
    // nothing.
    const Token token = m_nextToken++;
    m_entries.push_back(Entry{token, name, context, context != nullptr, std::move(handler)});
    if (context) {
        connect(context, &QObject::destroyed, this, [this, context] { removeObservers(context); });
    }
    return token;
}

void NotificationCenter::removeObserver(Token token)
{
    std::erase_if(m_entries, [token](const Entry& e) { return e.token == token; });
}

void NotificationCenter::removeObservers(const QObject* context)
{
    // An entry with a context whose QPointer has already turned null is removed too, since it can
    // no longer be matched by address.
    std::erase_if(m_entries, [context](const Entry& e) { return e.hasContext && (e.context == context || !e.context); });
}

int NotificationCenter::observerCount(const QString& name) const
{
    return int(std::count_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.name == name; }));
}

void NotificationCenter::post(const QString& name, QObject* object, const QVariantMap& userInfo)
{
    Notification notification{name, object, userInfo};
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
        deliver(notification);
    } else {
        MainQueue::async([this, notification] { deliver(notification); });
    }
}

void NotificationCenter::deliver(const Notification& notification)
{
    // Handlers may add or remove observers; walk a snapshot of the tokens that match now.
    std::vector<Token> tokens;
    for (const Entry& e : m_entries) {
        if (e.name == notification.name) {
            tokens.push_back(e.token);
        }
    }
    for (Token token : tokens) {
        const auto it = std::find_if(m_entries.begin(), m_entries.end(), [token](const Entry& e) { return e.token == token; });
        // An entry is skipped when an earlier handler removed it, or when its context object is
        // gone though the entry is still listed.
        if (it == m_entries.end() || (it->hasContext && !it->context)) {
            continue;
        }
        Handler handler = it->handler; // copy: the entry may go away while it runs
        handler(notification);
    }
}
