#pragma once
// HTTP GET over Qt's network access manager, shared by the whole program. Only http and https
// addresses are requested, the first and every redirect's: any other fails at once, naming its
// scheme. Redirects are followed (up to 10, also from https to http, which podcast hosts use),
// every request names the program in its User-Agent, and a transfer that stalls is ended after
// a timeout. An answer read into memory is also ended when it grows past its size limit or
// takes longer than the time limit (a server that never stops, or sends a byte a second); a
// download, which may take long on a slow line, when it grows past its size limit or its body
// crawls (the low-speed rule). Reads take answers compressed with gzip or deflate, downloads ask
// for none; the program inflates what comes compressed itself, and the limits count inflated
// bytes. An answer whose body is shorter than its Content-Length, or whose compressed stream
// does not end (every gzip member of it) or has data after its end, is not whole, whatever Qt
// reports: a read of it fails, and a download of it keeps no file. A body sent without a
// Content-Length and not in chunks ends at the server's close, even when Qt reports that close
// as an error.
// Requests may be started from any thread; completions run on the thread of the client:
// shared() lives on the GUI thread (directory answers), transfers() on a thread of its own, so
// that the bytes of feeds, artwork and episode downloads never pass through the GUI thread.
#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>

class HttpClient : public QObject {
    Q_OBJECT
public:
    struct Response {
        QString error;           // set when no HTTP answer arrived (no connection, timeout, ...)
        int status = 0;          // the HTTP status of the answer
        QByteArray body;
        QByteArray contentType;  // the Content-Type header, as sent
        QUrl url;                // the address that answered, after redirects
        bool failed() const { return !error.isEmpty(); }
    };
    struct DownloadResult {
        QString error;  // transport failure, an HTTP error status or a failed write
        int status = 0;
        bool succeeded() const { return error.isEmpty(); }
    };
    using Completion = std::function<void(Response)>;
    using DownloadCompletion = std::function<void(const DownloadResult&)>;
    using Progress = std::function<void(qint64 received, qint64 total)>;

    static HttpClient& shared();
    static HttpClient& transfers();
    static QByteArray userAgent();

    // The size limit of an answer read into memory, unless the caller gives its own.
    static constexpr qint64 maximumAnswerBytes = 64 * 1024 * 1024;

    // Reads the whole body into memory (directory answers, feeds, artwork); an answer that
    // is (or says it will be) larger than maxBytes fails.
    void get(const QUrl& url, Completion completion, qint64 maxBytes = maximumAnswerBytes);

    // Streams the body into a temporary file next to filePath and puts it in place only when
    // the whole body arrived, not empty, with a 2xx status, within the download limits;
    // otherwise filePath is left as it was.
    // progress (optional) runs on the client's thread as data arrives (total -1 when unknown).
    void download(const QUrl& url, const QString& filePath, DownloadCompletion completion, Progress progress = {});

    // Milliseconds without any data after which a transfer is ended (default 30 s).
    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
    // Milliseconds within which an answer read into memory must be whole, redirects included
    // (default 120 s). Downloads have no such limit: an episode may take long on a slow line.
    void setTimeLimit(int milliseconds) { m_timeLimitMs = milliseconds; }
    // The low-speed rule of downloads: a body that brings fewer than `bytes` within a window of
    // `milliseconds` is ended (windows follow one another from the answer's headers on).
    void setLowSpeedLimit(qint64 bytes, int milliseconds)
    {
        m_lowSpeedBytes = bytes;
        m_lowSpeedWindowMs = milliseconds;
    }
    // The size past which a download is ended, told by Content-Length or by the bytes.
    void setDownloadLimit(qint64 bytes) { m_downloadLimitBytes = bytes; }

    static constexpr int defaultTimeoutMs = 30000;
    static constexpr int defaultTimeLimitMs = 120000;
    // 64 KiB a minute is about 1 KiB/s (8 kbit/s). The slowest lines still in use, a weak
    // mobile signal at 2G speed or an old 56k modem, bring 4-6 KiB/s: five times as much, so a
    // slow line always finishes an episode, however long it takes. A server that trickles bytes
    // to keep the connection (one byte a second) is let go a minute after its headers, with the
    // slot its host had. A whole minute, and not a few seconds, so that a line that stops for a
    // while (a handover between mobile cells, a Wi-Fi reconnect: up to the inactivity timeout)
    // and then goes on at its usual speed still passes.
    static constexpr qint64 defaultLowSpeedBytes = 64 * 1024;
    static constexpr int defaultLowSpeedWindowMs = 60000;
    // Episodes, even hours of video, stay well below 8 GiB; a body that grows past it is a
    // server that never stops, and would fill the disk.
    static constexpr qint64 defaultDownloadLimitBytes = 8LL * 1024 * 1024 * 1024;

private:
    HttpClient();
    // Drops the requests on their way and stops the network, as the application ends.
    void close();
    QNetworkRequest makeRequest(const QUrl& url, const QByteArray& acceptEncoding) const;
    // Takes the next bytes of the body; false when it has ended the answer.
    using DataHandler = std::function<bool(QNetworkReply*, QByteArrayView bytes)>;
    // The reply and why its answer failed: no HTTP answer, a limit, a body not whole (empty for
    // a whole answer, whatever its status).
    using FinishHandler = std::function<void(QNetworkReply*, const QString& error)>;
    // The limits of one answer or download and the encodings it takes, shared by the requests
    // of its redirects.
    struct Limits;
    // GET that follows redirects; onData sees the final answer's body as it arrives (inflated
    // when it came compressed), onFinished the final reply (deleted after it returns) once the
    // whole body has passed through onData.
    void start(const QUrl& url, int redirectsLeft, const std::shared_ptr<Limits>& limits, const DataHandler& onData,
               const FinishHandler& onFinished);

    QNetworkAccessManager* m_manager = nullptr;
    std::atomic<int> m_timeoutMs = defaultTimeoutMs;
    std::atomic<int> m_timeLimitMs = defaultTimeLimitMs;
    std::atomic<qint64> m_lowSpeedBytes = defaultLowSpeedBytes;
    std::atomic<int> m_lowSpeedWindowMs = defaultLowSpeedWindowMs;
    std::atomic<qint64> m_downloadLimitBytes = defaultDownloadLimitBytes;
};
