/*
 * Keeps one local-socket connection to a companion process and exchanges length-prefixed frames
 * over it. connectToCompanion opens the socket on demand with a short blocking wait, and the
 * status queries, activate and sendMessageData all go through it. readFrames cuts buffered bytes
 * into frames; each frame answers the oldest waiting reply handler, or goes to the delegate when
 * none waits. dropConnection clears the socket, the buffer and the waiting handlers together.
 */
#include "platform/system/WatchSession.h"

#include "platform/foundation/Console.h"

#include <QLocalSocket>
#include <QtEndian>

namespace {
// connectToCompanion blocks its caller for up to this long.
constexpr int connectTimeoutMs = 200;
constexpr qsizetype headerSize = 4;
} // namespace

WatchSession& WatchSession::defaultSession()
{
    static WatchSession* session = new WatchSession; // lives as long as the program
    return *session;
}

WatchSession::WatchSession(QObject* parent)
    : QObject(parent)
{
}

WatchSession::~WatchSession() = default;

void WatchSession::setSocketName(const QString& name)
{
    if (name == m_socketName) {
        return;
    }
    m_socketName = name;
    // The new name is used on the next connect; the old connection and its waiting replies are
    // dropped.
    dropConnection();
}

void WatchSession::activate()
{
    const bool activated = connectToCompanion();
    if (m_delegate) {
        m_delegate->activationDidComplete(activated);
    }
}

bool WatchSession::connectToCompanion()
{
    if (m_socket && m_socket->state() == QLocalSocket::ConnectedState) {
        return true;
    }
    dropConnection();
    auto* socket = new QLocalSocket(this);
    socket->connectToServer(m_socketName);
    if (!socket->waitForConnected(connectTimeoutMs)) {
        socket->deleteLater();
        return false;
    }
    m_socket = socket;
    connect(socket, &QLocalSocket::readyRead, this, &WatchSession::readFrames);
    // The captured socket lets a disconnect from a socket that was already replaced be ignored
    // instead of dropping the current one.
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
        if (socket != m_socket) {
            return;
        }
        dropConnection();
        if (m_delegate) {
            m_delegate->sessionDidDeactivate();
        }
    });
    return true;
}

void WatchSession::dropConnection()
{
    if (m_socket) {
        // Removing this object's connections first keeps abort() from running the disconnected
        // handler and reporting a deactivation.
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    m_incoming.clear();
    m_pendingReplies.clear();
}

void WatchSession::sendMessageData(const QByteArray& data, ReplyHandler replyHandler, ErrorHandler errorHandler)
{
    const auto fail = [&errorHandler](const QString& error) {
        if (errorHandler) {
            errorHandler(error);
        }
    };
    if (data.size() > maxFrameSize) {
        fail(QStringLiteral("message too large"));
        return;
    }
    if (!connectToCompanion()) {
        fail(QStringLiteral("companion not reachable"));
        return;
    }
    // The header holds the data length big-endian, e.g. 5 bytes of data give the header 00 00 00
    // 05.
    QByteArray frame(headerSize, Qt::Uninitialized);
    qToBigEndian(quint32(data.size()), frame.data());
    frame.append(data);
    if (m_socket->write(frame) != frame.size()) {
        fail(m_socket->errorString());
        return;
    }
    m_socket->flush();
    if (replyHandler) {
        // Replies are matched to requests only by order, so a handler is queued only after a full
        // write.
        m_pendingReplies.push_back(std::move(replyHandler));
    }
}

void WatchSession::readFrames()
{
    m_incoming.append(m_socket->readAll());
    while (m_incoming.size() >= headerSize) {
        const quint32 length = qFromBigEndian<quint32>(m_incoming.constData());
        // A declared length over maxFrameSize ends the connection instead of being buffered.
        if (length > quint32(maxFrameSize)) {
            Console::print(QStringLiteral("watch message refused: frame of %1 bytes").arg(length));
            dropConnection();
            return;
        }
        if (m_incoming.size() < headerSize + qsizetype(length)) {
            return;
        }
        const QByteArray data = m_incoming.mid(headerSize, length);
        m_incoming.remove(0, headerSize + length);
        if (!m_pendingReplies.empty()) {
            ReplyHandler reply = std::move(m_pendingReplies.front());
            m_pendingReplies.pop_front();
            reply(data);
        } else if (m_delegate) {
            m_delegate->didReceiveMessageData(data);
        }
    }
}
