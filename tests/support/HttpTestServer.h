#pragma once
// A real HTTP/1.1 server on 127.0.0.1 for the tests: fixture bodies by path, chosen status
// codes, redirects, byte ranges (or none), slow and truncated answers, chunked bodies (with
// trailers), compressed bodies, answers sent ahead of their request, answers held (whole or
// after part of their body) until the test opens their gate, and a record of every request.
// It runs in a thread of its own, so it answers even while a test blocks.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QThread;
class HttpTestServerWorker;

class HttpTestServer {
public:
    // Holds the answers that name it until the test opens it. A test that must take its next
    // step before the program sees an answer opens the gate after that step, so the order is
    // certain however busy the machine is (a delay only makes it likely).
    class Gate {
    public:
        void open() { m_open = true; }
        bool isOpen() const { return m_open; }

    private:
        std::atomic_bool m_open = false;
    };

    struct Request {
        QByteArray method;
        QByteArray target; // the request target as sent (path and query)
        QString path;
        QUrlQuery query;
        QMap<QByteArray, QByteArray> headers; // lower-case names
    };
    struct Response {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/octet-stream";
        QList<QPair<QByteArray, QByteArray>> headers; // extra headers (e.g. Location)
        bool acceptRanges = true;  // honour "Range: bytes=a-b" with 206; false: always the whole body
        int delayMs = 0;           // wait before answering (a slow host)
        int chunkDelayMs = 0;      // pause between 16 KiB chunks of the body (a slow transfer)
        qint64 truncateAfter = -1; // close after this many body bytes (Content-Length stays full)
        // The body in chunks of "Transfer-Encoding: chunked", without a Content-Length, ended by
        // the last (empty) chunk; with truncateAfter, that many bytes in whole chunks and no last
        // chunk: a body that looks whole chunk by chunk but never ends.
        bool chunked = false;
        QList<QPair<QByteArray, QByteArray>> trailers; // header fields after the last chunk
        // The connection stays open after the answer (no "Connection: close"), for the next
        // request on it or for answerAhead().
        bool keepAlive = false;
        // Hostile answers: a body made piece by piece as the connection takes it (the next
        // piece after chunkDelayMs; an empty piece ends the answer and closes; `body` is
        // ignored), and a Content-Length of its own (-1: the body's size, or none for a
        // streamed body).
        std::function<QByteArray(qint64 sent)> stream;
        qint64 contentLength = -1;
        qint64 stallAfter = -1; // after this many body bytes send nothing more, and keep the connection open
        std::shared_ptr<Gate> gate; // when set, the answer waits (after delayMs) until the gate is open
        // With a gate: the head and this many body bytes go at once, and only the rest waits for
        // the gate (-1: the whole answer waits).
        qint64 gateAfter = -1;
    };
    using Handler = std::function<std::optional<Response>(const Request&)>;

    HttpTestServer();
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    quint16 port() const { return m_port; }
    QUrl url(const QString& pathAndQuery) const;

    void route(const QString& path, const Response& response);
    void routeFile(const QString& path, const QString& filePath, const QByteArray& contentType);
    void redirect(const QString& fromPath, const QString& toUrl, int status = 302);
    void setHandler(Handler handler);
    // Sends `response` on every connection a keepAlive answer left open, ahead of the request
    // that will come on it, waits until the client's system holds every byte of it, and closes
    // the connection: the answer is already waiting when the client writes its next request.
    void answerAhead(const Response& response);

    QList<Request> requests() const;
    // Connections that have ended, by either side (a keepAlive answer leaves the end to the client).
    int closedConnections() const;

    static Response fixture(const QString& fixtureName, const QByteArray& contentType);
    // The response with its body compressed and named so in its Content-Encoding: "gzip",
    // "deflate" (a zlib stream, as HTTP has it) or "raw deflate" (the bare stream some servers
    // send as "deflate"). A cut (truncateAfter) counts compressed bytes.
    static Response compressed(Response response, const QByteArray& encoding);
    static QUrl refusedUrl(const QString& path);

    // Used by the server thread.
    Response respond(const Request& request);
    void countClosedConnection();

private:
    mutable QMutex m_mutex;
    QMap<QString, Response> m_routes;
    Handler m_handler;
    QList<Request> m_requests;
    int m_closedConnections = 0;
    quint16 m_port = 0;
    QThread* m_thread = nullptr;
    HttpTestServerWorker* m_worker = nullptr;
};
