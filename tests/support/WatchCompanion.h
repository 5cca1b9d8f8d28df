/*
 * Simulates the companion watch end of the link with a local socket server under a fresh UUID
 * name. The server must listen() before a client connects. Each accepted socket's incoming bytes
 * go through read(), which splits them into length-prefixed frames, and the last accepted socket
 * is the one writeRaw answers.
 */
#pragma once
// A stand-in companion watch application: a local socket server under a name unique to the
// test, collecting the frames (4-byte big-endian length + data) it receives.
#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QLocalServer>
#include <QLocalSocket>
#include <QUuid>
#include <QtEndian>

class WatchCompanion : public QObject {
public:
    WatchCompanion()
        : m_name(QStringLiteral("velloraph-watch-test-") + QUuid::createUuid().toString(QUuid::Id128))
    {
        // Only the latest accepted socket becomes m_client. Earlier ones still feed the same
        // shared m_buffer.
        QObject::connect(&m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* socket = m_server.nextPendingConnection()) {
                m_client = socket;
                QObject::connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
            }
        });
    }

    bool listen() { return m_server.listen(m_name); }
    QString name() const { return m_name; }
    const QList<QByteArray>& frames() const { return m_frames; }
    bool hasClient() const { return m_client != nullptr; }

    // Writes raw bytes to the connected session (to answer or misbehave).
    void writeRaw(const QByteArray& bytes)
    {
        if (m_client) {
            m_client->write(bytes);
            m_client->flush();
        }
    }
    // Builds a frame. For example, "ab" gives the header 00 00 00 02 followed by the two bytes.
    static QByteArray frame(const QByteArray& data)
    {
        QByteArray header(4, Qt::Uninitialized);
        qToBigEndian(quint32(data.size()), header.data());
        return header + data;
    }

private:
    // Takes out every complete frame and leaves a partial one in the buffer. For example, 00 00 00
    // 03 followed by 2 bytes waits for the third byte, and the next readyRead then completes the
    // frame.
    void read(QLocalSocket* socket)
    {
        m_buffer.append(socket->readAll());
        while (m_buffer.size() >= 4) {
            const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
            if (m_buffer.size() < 4 + qsizetype(length)) {
                return;
            }
            m_frames.append(m_buffer.mid(4, length));
            m_buffer.remove(0, 4 + length);
        }
    }

    QString m_name;
    QLocalServer m_server;
    QLocalSocket* m_client = nullptr;
    QByteArray m_buffer;
    QList<QByteArray> m_frames;
};
