#include "support/HttpTestServer.h"

#include <QFile>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <utility>
#include <zlib.h>

class HttpTestServerWorker : public QObject {
public:
    explicit HttpTestServerWorker(HttpTestServer* owner)
        : m_owner(owner)
    {
    }

    // Port 0 lets the system pick a free port. When listening fails, 0 is returned and becomes the
    // server's port.
    quint16 listen()
    {
        m_server = new QTcpServer(this);
        if (!m_server->listen(QHostAddress::LocalHost, 0)) {
            return 0;
        }
        QObject::connect(m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server->nextPendingConnection()) {
                readRequests(socket);
                // The socket is the context, so this runs on the worker thread, and its
                // deleteLater happens there.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    m_owner->countClosedConnection();
                    socket->deleteLater();
                });
            }
        });
        return m_server->serverPort();
    }

    void answerAhead(const HttpTestServer::Response& response)
    {
        // exchange empties the list first, so each kept-open connection gets one answer ahead.
        // Sockets already closed or deleted are skipped.
        for (const QPointer<QTcpSocket>& socket : std::exchange(m_keptOpen, {})) {
            if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
                continue;
            }
            // Disconnected so that a request arriving afterwards is not parsed and answered a
            // second time.
            QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
            socket->write(head(response, response.status, response.headers, response.body.size()) + bodyBytes(response, response.body));
            // Once the client's system has acknowledged every byte, the answer is there, waiting to
            // be read. Nothing signals that moment, so it is looked for every millisecond.
            QEventLoop loop;
            QTimer poll;
            const QDeadlineTimer deadline(5000);
            QObject::connect(&poll, &QTimer::timeout, &loop, [&loop, &socket, &deadline] {
                int unacknowledged = 0;
                if (!socket || deadline.hasExpired() ||
                    (socket->bytesToWrite() == 0 && ioctl(int(socket->socketDescriptor()), SIOCOUTQ, &unacknowledged) == 0 && unacknowledged == 0)) {
                    loop.quit();
                }
            });
            poll.start(1);
            loop.exec();
            if (socket) {
                socket->disconnectFromHost();
            }
        }
    }

private:
    void readRequests(QTcpSocket* socket)
    {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { onReadable(socket); });
    }

    // A head may arrive over several reads; what has come so far is kept in the socket's "buffer"
    // property until the blank line ends it. Bytes after the head are dropped, so request bodies
    // are never read.
    void onReadable(QTcpSocket* socket)
    {
        QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            socket->setProperty("buffer", buffer);
            return;
        }
        socket->setProperty("buffer", QByteArray());
        // One request per connection: reading stops here, and only a keepAlive answer arms it
        // again.
        QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);

        const QList<QByteArray> lines = buffer.left(end).split('\n');
        // Lines split on '\n' are trimmed of '\r'. "GET /feed.xml?page=2 HTTP/1.1" gives method
        // GET, path "/feed.xml" and query page=2.
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        HttpTestServer::Request request;
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        const QUrl url(QString::fromLatin1(request.target));
        request.path = url.path();
        request.query = QUrlQuery(url.query());
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0) {
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
        }
        const HttpTestServer::Response response = m_owner->respond(request);
        // The socket is the timer's context, so a client that closes during delayMs gets nothing.
        // With gateAfter below 0 the whole answer, head included, waits for the gate; otherwise
        // answer handles the gate inside the body.
        QTimer::singleShot(response.delayMs, socket, [this, socket, request, response] {
            if (response.gate && response.gateAfter < 0) {
                whenOpen(socket, response.gate, [this, socket, request, response] { answer(socket, request, response); });
            } else {
                answer(socket, request, response);
            }
        });
    }

    // Nothing signals the opening of a gate across threads, so it is looked at every
    // millisecond; the timer goes with the socket when the client closes first.
    static void whenOpen(QTcpSocket* socket, const std::shared_ptr<HttpTestServer::Gate>& gate, const std::function<void()>& then)
    {
        auto* poll = new QTimer(socket);
        QObject::connect(poll, &QTimer::timeout, socket, [gate, poll, then] {
            if (gate->isOpen()) {
                poll->deleteLater();
                // Stopped at once so then() runs only once; deleteLater frees the timer when
                // control returns to the event loop.
                poll->stop();
                then();
            }
        });
        poll->start(1);
    }

    static QByteArray reason(int status)
    {
        switch (status) {
        case 200: return "OK";
        case 206: return "Partial Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 307: return "Temporary Redirect";
        case 404: return "Not Found";
        case 416: return "Range Not Satisfiable";
        case 500: return "Internal Server Error";
        default: return "Status";
        }
    }

    void answer(QTcpSocket* socket, const HttpTestServer::Request& request, HttpTestServer::Response response)
    {
        QByteArray body = response.body;
        int status = response.status;
        QList<QPair<QByteArray, QByteArray>> headers = response.headers;
        const QByteArray range = request.headers.value("range");
        if (status == 200 && response.acceptRanges) {
            headers.append(qMakePair(QByteArray("Accept-Ranges"), QByteArray("bytes")));
            if (range.startsWith("bytes=")) {
                const QList<QByteArray> bounds = range.mid(6).split('-');
                const qint64 total = body.size();
                const qint64 first = bounds.value(0).toLongLong();
                const qint64 last = bounds.value(1).isEmpty() ? total - 1 : qMin(bounds.value(1).toLongLong(), total - 1);
                if (first >= total || first > last) {
                    status = 416;
                    headers.append(qMakePair(QByteArray("Content-Range"), "bytes */" + QByteArray::number(total)));
                    body.clear();
                } else {
                    status = 206;
                    headers.append(qMakePair(QByteArray("Content-Range"), "bytes " + QByteArray::number(first) + '-' +
                                                                   QByteArray::number(last) + '/' + QByteArray::number(total)));
                    body = body.mid(first, last - first + 1);
                }
            }
        }
        // The head counts the body after any range cut.
        socket->write(head(response, status, headers, body.size()));
        if (request.method == "HEAD") {
            socket->disconnectFromHost();
            return;
        }
        // A stream takes precedence over stallAfter and gates, and its pieces are written as
        // given.
        if (response.stream) {
            writeStream(socket, response.stream, 0, response.chunkDelayMs);
            return;
        }
        if (response.stallAfter >= 0) {
            // The rest never follows and the connection is left open, so the client sees a body
            // shorter than announced.
            socket->write(body.left(response.stallAfter));
            return;
        }
        const QByteArray bytes = bodyBytes(response, body);
        if (response.gate && response.gateAfter >= 0) {
            // gateAfter counts bytes of the body as sent, chunk framing included; the rest waits
            // for the gate.
            socket->write(bytes.left(response.gateAfter));
            whenOpen(socket, response.gate, [this, socket, rest = bytes.mid(response.gateAfter), delay = response.chunkDelayMs,
                                             keepAlive = response.keepAlive] { writeBody(socket, rest, delay, keepAlive); });
            return;
        }
        writeBody(socket, bytes, response.chunkDelayMs, response.keepAlive);
    }

    static QByteArray head(const HttpTestServer::Response& response, int status, const QList<QPair<QByteArray, QByteArray>>& headers,
                           qint64 bodySize)
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
        head += "Content-Type: " + response.contentType + "\r\n";
        if (response.chunked) {
            head += "Transfer-Encoding: chunked\r\n";
        } else if (response.contentLength >= 0 || !response.stream) {
            head += "Content-Length: " + QByteArray::number(response.contentLength >= 0 ? response.contentLength : bodySize) + "\r\n";
        }
        if (!response.keepAlive) {
            head += "Connection: close\r\n";
        }
        for (const auto& [name, value] : headers) {
            head += name + ": " + value + "\r\n";
        }
        return head + "\r\n";
    }

    // The body as sent: cut after truncateAfter bytes, and in chunks when chunked (without the
    // last chunk when cut).
    static QByteArray bodyBytes(const HttpTestServer::Response& response, QByteArray body)
    {
        const bool cut = response.truncateAfter >= 0;
        if (cut) {
            body.truncate(response.truncateAfter);
        }
        if (!response.chunked) {
            return body;
        }
        QByteArray chunks;
        // The body goes in pieces of chunkSize with hex lengths: a 40 KiB body goes as chunks of
        // 4000, 4000 and 2000.
        for (qsizetype at = 0; at < body.size(); at += chunkSize) {
            const QByteArray piece = body.mid(at, chunkSize);
            chunks += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
        }
        if (cut) {
            // A cut body ends without the final zero chunk or trailers, so the client sees an
            // unfinished chunked body.
            return chunks;
        }
        chunks += "0\r\n";
        for (const auto& [name, value] : response.trailers) {
            chunks += name + ": " + value + "\r\n";
        }
        return chunks + "\r\n";
    }

    // Writes the next piece once the connection has taken the previous one, so an endless
    // body never piles up in memory here.
    static void writeStream(QTcpSocket* socket, const std::function<QByteArray(qint64)>& stream, qint64 sent, int chunkDelayMs)
    {
        const QByteArray piece = stream(sent);
        // An empty piece ends the stream by closing, and so does a client that has gone.
        if (piece.isEmpty() || socket->state() != QAbstractSocket::ConnectedState) {
            socket->disconnectFromHost();
            return;
        }
        socket->write(piece);
        const qint64 total = sent + piece.size();
        const auto next = [socket, stream, total, chunkDelayMs] {
            QTimer::singleShot(chunkDelayMs, socket, [socket, stream, total, chunkDelayMs] { writeStream(socket, stream, total, chunkDelayMs); });
        };
        // The connection is held in a shared pointer so the slot can disconnect itself. It waits
        // until Qt's buffer is empty before scheduling the next piece after its delay.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket, connection, next] {
            if (socket->bytesToWrite() == 0) {
                QObject::disconnect(*connection);
                next();
            }
        });
    }

    void writeBody(QTcpSocket* socket, const QByteArray& body, int chunkDelayMs, bool keepAlive)
    {
        // Without a delay, or with at most one chunk left, the rest goes in one write. With 100 ms
        // and 40 KiB, 16 KiB go now, 16 KiB at 100 ms and 8 KiB at 200 ms.
        if (chunkDelayMs <= 0 || body.size() <= chunkSize) {
            socket->write(body);
            if (keepAlive) {
                // A kept-open connection is remembered for answerAhead and reads its next request.
                m_keptOpen.append(socket);
                readRequests(socket);
            } else {
                socket->disconnectFromHost();
            }
            return;
        }
        socket->write(body.left(chunkSize));
        const QByteArray rest = body.mid(chunkSize);
        QTimer::singleShot(chunkDelayMs, socket, [this, socket, rest, chunkDelayMs, keepAlive] { writeBody(socket, rest, chunkDelayMs, keepAlive); });
    }

    static constexpr qsizetype chunkSize = 16 * 1024;
    HttpTestServer* m_owner;
    QTcpServer* m_server = nullptr;
    QList<QPointer<QTcpSocket>> m_keptOpen; // connections keepAlive answers left open
};

HttpTestServer::HttpTestServer()
    : m_thread(new QThread)
    , m_worker(new HttpTestServerWorker(this))
{
    // The worker has no parent, which moveToThread needs. The blocking call waits until listen has
    // run on the worker thread and stores its port in m_port.
    m_worker->moveToThread(m_thread);
    m_thread->start();
    QMetaObject::invokeMethod(m_worker, [this] { return m_worker->listen(); }, Qt::BlockingQueuedConnection, &m_port);
}

HttpTestServer::~HttpTestServer()
{
    // The worker, its server and the sockets that are the server's children are deleted on the
    // worker thread they belong to, before that thread stops.
    QMetaObject::invokeMethod(m_worker, [this] { delete m_worker; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

QUrl HttpTestServer::url(const QString& pathAndQuery) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(pathAndQuery));
}

void HttpTestServer::route(const QString& path, const Response& response)
{
    QMutexLocker lock(&m_mutex);
    // Routes are matched on the path alone; the query plays no part.
    m_routes.insert(path, response);
}

void HttpTestServer::routeFile(const QString& path, const QString& filePath, const QByteArray& contentType)
{
    // The file is read once, here. A file that cannot be opened makes a 404 with an empty body.
    QFile file(filePath);
    Response response;
    response.contentType = contentType;
    if (file.open(QIODevice::ReadOnly)) {
        response.body = file.readAll();
    } else {
        response.status = 404;
    }
    route(path, response);
}

void HttpTestServer::redirect(const QString& fromPath, const QString& toUrl, int status)
{
    Response response;
    response.status = status;
    response.headers.append(qMakePair(QByteArray("Location"), toUrl.toUtf8()));
    response.acceptRanges = false;
    route(fromPath, response);
}

void HttpTestServer::answerAhead(const Response& response)
{
    // Blocks the caller until every kept-open connection has been answered and closed, up to 5 s
    // each.
    QMetaObject::invokeMethod(m_worker, [this, response] { m_worker->answerAhead(response); }, Qt::BlockingQueuedConnection);
}

void HttpTestServer::setHandler(Handler handler)
{
    QMutexLocker lock(&m_mutex);
    m_handler = std::move(handler);
}

int HttpTestServer::closedConnections() const
{
    QMutexLocker lock(&m_mutex);
    return m_closedConnections;
}

void HttpTestServer::countClosedConnection()
{
    // Called from the worker thread, hence the lock.
    QMutexLocker lock(&m_mutex);
    ++m_closedConnections;
}

QList<HttpTestServer::Request> HttpTestServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

HttpTestServer::Response HttpTestServer::respond(const Request& request)
{
    QMutexLocker lock(&m_mutex);
    // Every request is recorded, then the handler is asked first. If it returns no value the
    // request falls through to the routes, and an unknown path gets an HTML 404.
    m_requests.append(request);
    if (m_handler) {
        if (std::optional<Response> response = m_handler(request)) {
            return *response;
        }
    }
    const auto it = m_routes.constFind(request.path);
    if (it != m_routes.cend()) {
        return *it;
    }
    Response notFound;
    notFound.status = 404;
    notFound.body = "<html><body>Not Found</body></html>";
    notFound.contentType = "text/html";
    notFound.acceptRanges = false;
    return notFound;
}

HttpTestServer::Response HttpTestServer::fixture(const QString& fixtureName, const QByteArray& contentType)
{
    Response response;
    response.contentType = contentType;
    // The name is relative to VELLORAPH_FIXTURES_DIR; a missing fixture gives a 404 with an empty
    // body.
    QFile file(QStringLiteral(VELLORAPH_FIXTURES_DIR "/") + fixtureName);
    if (file.open(QIODevice::ReadOnly)) {
        response.body = file.readAll();
    } else {
        response.status = 404;
    }
    return response;
}

HttpTestServer::Response HttpTestServer::compressed(Response response, const QByteArray& encoding)
{
    // Window bits of 31 give a gzip wrapper, 15 a zlib wrapper and -15 raw deflate. Any encoding
    // other than gzip is labelled "deflate".
    const int windowBits = encoding == "gzip" ? 15 + 16 : encoding == "deflate" ? 15 : -15;
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY);
    // deflateBound sizes the buffer for the whole result, so a single Z_FINISH call completes it.
    QByteArray out(int(deflateBound(&stream, uLong(response.body.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(response.body.data());
    stream.avail_in = uInt(response.body.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    response.body = out;
    response.headers.append(qMakePair(QByteArray("Content-Encoding"), encoding == "gzip" ? QByteArray("gzip") : QByteArray("deflate")));
    // Without ranges, a range request never cuts the compressed body.
    response.acceptRanges = false;
    return response;
}

QUrl HttpTestServer::refusedUrl(const QString& path)
{
    // A port that is bound but never listened on refuses every connection, and no server can
    // take it while it stays bound, as this one does for the life of the test program. (A port
    // that was free and closed again could be taken by the next server, of this test or of one
    // running beside it.)
    static const quint16 port = [] {
        // Binding to port 0 lets the system choose, and getsockname reads which port it chose. If
        // socket, bind or getsockname fails, the port is 0. The descriptor is never closed, which
        // keeps the port bound.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            return quint16(0);
        }
        return quint16(ntohs(address.sin_port));
    }();
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path));
}
