#pragma once
// Named notifications between screens and services. A post on the GUI thread runs the
// handlers at once, in the order they were added; a post from any other thread is queued
// to the GUI thread. An observer added with a context object goes away with that object.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <vector>

struct Notification {
    QString name;
    QObject* object = nullptr; // the sender, when it gave itself
    QVariantMap userInfo;
};

class NotificationCenter : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const Notification&)>;
    using Token = quint64;

    static NotificationCenter& defaultCenter();

    // Adds an observer of `name`; `context` (may be null) ends the observation when destroyed.
    Token addObserver(const QString& name, QObject* context, Handler handler);
    void removeObserver(Token token);
    void removeObservers(const QObject* context);

    void post(const QString& name, QObject* object = nullptr, const QVariantMap& userInfo = {});

    int observerCount(const QString& name) const;

private:
    struct Entry {
        Token token;
        QString name;
        QPointer<QObject> context;
        bool hasContext;
        Handler handler;
    };
    void deliver(const Notification& notification);

    std::vector<Entry> m_entries;
    Token m_nextToken = 1;
};
