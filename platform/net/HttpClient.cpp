#include "platform/net/HttpClient.h"

#include "platform/foundation/FileStorage.h"
#include "platform/net/AnswerBody.h"
#include "platform/net/Inflater.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QNetworkReply>
#include <QSaveFile>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace {

constexpr int maximumRedirects = 10;
// What a body, read into memory or streamed, may hold before the connection waits for it to be
// taken. Without the bound a fast host fills memory with much of an episode while it is written
// out; worse, Qt's network thread reads on for as long as the socket has data, so a host that
// sends faster than it reads keeps it in that one read: the abort of an answer past its size
// limit never takes effect, and every later request of the client waits as long as the host
// goes on. With the bound the thread pauses whenever a megabyte is waiting, and sees the abort.
constexpr qint64 streamBufferBytes = 1 << 20;

bool hasHttpStatus(QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

// Only web addresses are requested. Qt's network access would serve others itself: "file:" from
// the local disk (synchronously, on the requesting thread: a FIFO blocks it for ever), "data:"
// from the address itself. The program reads addresses from feeds and directory answers, and
// must never open a local file because outside data names it.
bool isWebAddress(const QUrl& url)
{
    return url.scheme() == QLatin1StringView("http") || url.scheme() == QLatin1StringView("https");
}

QString refusalOf(const QUrl& url)
{
    return url.scheme().isEmpty()
        ? QStringLiteral("refused an address without a scheme (only http and https are requested)")
        : QStringLiteral("refused a \"%1\" address (only http and https are requested)").arg(url.scheme());
}

// Where a redirect answer points (resolved against the address asked), or empty.
QUrl redirectTarget(QNetworkReply* reply)
{
    static constexpr int redirects[] = {301, 302, 303, 307, 308};
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (std::find(std::begin(redirects), std::end(redirects), status) == std::end(redirects)) {
        return {};
    }
    const QByteArray location = reply->rawHeader("Location");
    return location.isEmpty() ? QUrl() : reply->url().resolved(QUrl::fromEncoded(location));
}

int statusOf(QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

using End = std::function<void(const QString& reason)>;

// The low-speed rule: from the answer's headers on (waiting for them is the inactivity
// timeout's business), every window of windowMs must bring at least `bytes` of the body.
void endWhenSlowerThan(QNetworkReply* reply, qint64 bytes, int windowMs, const End& end)
{
    auto* window = new QTimer(reply);
    window->setInterval(windowMs);
    auto received = std::make_shared<qint64>(0);
    QObject::connect(reply, &QNetworkReply::downloadProgress, window, [received](qint64 now, qint64) { *received = now; });
    QObject::connect(window, &QTimer::timeout, reply, [received, receivedBefore = qint64(0), bytes, windowMs, end]() mutable {
        if (*received - receivedBefore < bytes) {
            end(QStringLiteral("fewer than %1 bytes arrived within %2 ms").arg(bytes).arg(windowMs));
        }
        receivedBefore = *received;
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, window, qOverload<>(&QTimer::start), Qt::SingleShotConnection);
}

} // namespace

struct HttpClient::Limits {
    QByteArray acceptEncoding; // the Content-Encodings asked for
    qint64 maxBytes;
    QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever); // answers read into memory
    int timeLimitMs = 0;
    qint64 lowSpeedBytes = 0; // downloads: the low-speed rule
    int lowSpeedWindowMs = 0;
    QString exceeded = {}; // why the answer was ended, once it was
};

// The clients are never deleted: a request may still be made of them, from any thread, while
// the program ends. Their network stops with the application instead (see close()).
HttpClient& HttpClient::shared()
{
    static HttpClient* instance = [] {
        auto* client = new HttpClient;
        client->moveToThread(QCoreApplication::instance()->thread());
        qAddPostRoutine([] { shared().close(); });
        return client;
    }();
    return *instance;
}

HttpClient& HttpClient::transfers()
{
    static QThread* thread = nullptr;
    static HttpClient* instance = [] {
        thread = new QThread;
        thread->setObjectName(QStringLiteral("HttpClient transfers"));
        thread->start();
        // The thread stops with the application, after its network and before the network
        // code it runs is torn down.
        qAddPostRoutine([] {
            QMetaObject::invokeMethod(&transfers(), &HttpClient::close, Qt::BlockingQueuedConnection);
            thread->quit();
            thread->wait();
        });
        auto* client = new HttpClient;
        client->moveToThread(thread);
        return client;
    }();
    return *instance;
}

void HttpClient::close()
{
    // What is still on its way is dropped untold: its completions would run into screens and
    // services that are going away. Deleting the manager also stops the network thread Qt runs
    // for it, which would otherwise go on through the program's exit while the libraries it
    // runs are torn down.
    for (QNetworkReply* reply : m_manager->findChildren<QNetworkReply*>()) {
        disconnect(reply, nullptr, this, nullptr);
    }
    delete std::exchange(m_manager, nullptr);
}

HttpClient::HttpClient()
    : m_manager(new QNetworkAccessManager(this))
{
}

QByteArray HttpClient::userAgent()
{
    return QByteArrayLiteral("Velloraph/0.1 (Linux; podcast player)");
}

QNetworkRequest HttpClient::makeRequest(const QUrl& url, const QByteArray& acceptEncoding) const
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    request.setRawHeader("Accept-Encoding", acceptEncoding);
    // Redirects are followed by start() itself, so that https -> http hops work too.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(m_timeoutMs);
    return request;
}

void HttpClient::start(const QUrl& url, int redirectsLeft, const std::shared_ptr<Limits>& limits, const DataHandler& onData,
                       const FinishHandler& onFinished)
{
    if (!m_manager) {
        return; // closed: the program is ending, and nothing more is read
    }
    QNetworkReply* reply = m_manager->get(makeRequest(url, limits->acceptEncoding));
    const End end = [reply, limits](const QString& reason) {
        if (limits->exceeded.isEmpty()) {
            limits->exceeded = reason;
            reply->abort();
        }
    };
    // The size told by Content-Length counts too, so a huge answer ends before it starts.
    const auto tooLarge = [limits, end](qint64 bytes) {
        if (bytes > limits->maxBytes) {
            end(QStringLiteral("the answer is larger than %1 bytes").arg(limits->maxBytes));
        }
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, tooLarge] {
        tooLarge(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [tooLarge](qint64 received, qint64 total) {
        tooLarge(std::max(received, total));
    });
    if (!limits->deadline.isForever()) {
        // Owned by the reply, so that it goes with it: a single-shot timer outlives its context
        // until it fires, and every answer would hold one for the whole time limit.
        auto* timeLimit = new QTimer(reply);
        timeLimit->setSingleShot(true);
        connect(timeLimit, &QTimer::timeout, reply, [limits, end] {
            end(QStringLiteral("no whole answer within %1 ms").arg(limits->timeLimitMs));
        });
        timeLimit->start(int(std::max<qint64>(0, limits->deadline.remainingTime())));
    }
    if (limits->lowSpeedBytes > 0) {
        endWhenSlowerThan(reply, limits->lowSpeedBytes, limits->lowSpeedWindowMs, end);
    }
    reply->setReadBufferSize(streamBufferBytes);
    // The size limit holds for the bytes the body stands for, inflated when it came compressed.
    const Inflater::Take hand = [reply, limits, end, onData, taken = std::make_shared<qint64>(0)](QByteArrayView bytes) {
        *taken += bytes.size();
        if (*taken > limits->maxBytes) {
            end(QStringLiteral("the answer is larger than %1 bytes").arg(limits->maxBytes));
            return false;
        }
        return onData(reply, bytes);
    };
    auto body = std::make_shared<AnswerBody>();
    const auto takeBody = [reply, end, hand, body] {
        QString reason;
        if (!body->take(reply, reply->readAll(), hand, &reason) && !reason.isEmpty()) {
            end(reason);
        }
    };
    connect(reply, &QNetworkReply::readyRead, this, [reply, takeBody] {
        if (redirectTarget(reply).isEmpty()) {
            takeBody();
        } else {
            reply->readAll(); // a redirect's own body is not wanted, and left there would fill the buffer
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, redirectsLeft, limits, onData, onFinished, takeBody, body] {
        reply->deleteLater();
        const QUrl target = redirectTarget(reply);
        // What is left to read; an aborted reply is closed and has nothing left (reading it
        // would only print Qt's warning).
        if (target.isEmpty() && reply->isOpen()) {
            takeBody();
        }
        if (!limits->exceeded.isEmpty()) {
            onFinished(reply, limits->exceeded);
        } else if (target.isEmpty()) {
            onFinished(reply, body->failure(reply));
        } else if (!isWebAddress(target)) {
            onFinished(reply, QStringLiteral("refused redirect to %1").arg(target.toDisplayString()));
        } else if (redirectsLeft == 0) {
            onFinished(reply, QStringLiteral("too many redirects (more than %1)").arg(maximumRedirects));
        } else {
            start(target, redirectsLeft - 1, limits, onData, onFinished);
        }
    });
}

void HttpClient::get(const QUrl& url, Completion completion, qint64 maxBytes)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, url, completion = std::move(completion), maxBytes]() mutable {
            get(url, std::move(completion), maxBytes);
        });
        return;
    }
    if (!isWebAddress(url)) {
        Response refused;
        refused.error = refusalOf(url);
        refused.url = url;
        QMetaObject::invokeMethod(this, [completion = std::move(completion), refused] { completion(refused); }, Qt::QueuedConnection);
        return;
    }
    // Answers read into memory are mostly text, which compression makes several times smaller.
    auto limits = std::make_shared<Limits>(Limits{.acceptEncoding = "gzip, deflate",
                                                  .maxBytes = maxBytes,
                                                  .deadline = QDeadlineTimer(m_timeLimitMs),
                                                  .timeLimitMs = m_timeLimitMs});
    // The body is taken as it arrives, so that the buffer bound of start() holds.
    auto body = std::make_shared<QByteArray>();
    const DataHandler onData = [body, maxBytes](QNetworkReply* reply, QByteArrayView bytes) {
        if (body->isEmpty()) {
            // Room for the whole body at once: grown step by step, a large feed would leave the
            // copies of its earlier steps behind in the heap.
            body->reserve(std::clamp<qint64>(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(), 0, maxBytes));
        }
        body->append(bytes);
        return true;
    };
    start(url, maximumRedirects, limits, onData, [body, completion = std::move(completion)](QNetworkReply* reply, const QString& error) {
        Response response;
        response.error = error;
        response.status = statusOf(reply);
        if (reply->isOpen()) { // an aborted answer has no body
            response.body = std::move(*body);
        }
        response.contentType = reply->rawHeader("Content-Type");
        response.url = reply->url();
        completion(std::move(response));
    });
}

void HttpClient::download(const QUrl& url, const QString& filePath, DownloadCompletion completion, Progress progress)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, url, filePath, completion = std::move(completion), progress = std::move(progress)]() mutable {
            download(url, filePath, std::move(completion), std::move(progress));
        });
        return;
    }
    if (!isWebAddress(url)) {
        QMetaObject::invokeMethod(this, [completion = std::move(completion), error = refusalOf(url)] { completion({error, 0}); },
                                  Qt::QueuedConnection);
        return;
    }
    auto file = std::make_shared<QSaveFile>(filePath);
    // Unbuffered: a write that fails (a full disk) must fail here, since QSaveFile::commit()
    // would put a cut-off file in place when only its final flush failed.
    if (!QDir().mkpath(QFileInfo(filePath).absolutePath()) || !file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        const QString error = QStringLiteral("cannot write %1: %2").arg(filePath, file->errorString());
        QMetaObject::invokeMethod(this, [completion = std::move(completion), error] { completion({error, 0}); }, Qt::QueuedConnection);
        return;
    }
    // The reason of the first failed write, taken at once: later calls on the file clear it.
    auto writeError = std::make_shared<std::optional<QString>>();
    const DataHandler onData = [file, writeError, progress = std::move(progress)](QNetworkReply* reply, QByteArrayView bytes) {
        if (*writeError) {
            return false;
        }
        if (!FileStorage::writeAll(*file, bytes)) {
            *writeError = file->errorString();
            reply->abort();
            return false;
        }
        if (progress) {
            // A compressed answer's Content-Length counts its compressed bytes.
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            progress(file->size(), length.isValid() && !reply->hasRawHeader("Content-Encoding") ? length.toLongLong() : -1);
        }
        return true;
    };
    // Audio gains nothing from compression, so none is asked for. An answer compressed all the
    // same is inflated, so that the file holds the audio, and checked as a read is.
    auto limits = std::make_shared<Limits>(Limits{.acceptEncoding = "identity",
                                                  .maxBytes = m_downloadLimitBytes,
                                                  .lowSpeedBytes = m_lowSpeedBytes,
                                                  .lowSpeedWindowMs = m_lowSpeedWindowMs});
    start(url, maximumRedirects, limits, onData, [file, writeError, filePath, completion = std::move(completion)](QNetworkReply* reply, const QString& error) {
        DownloadResult result;
        result.status = statusOf(reply);
        if (*writeError) {
            result.error = QStringLiteral("cannot write %1: %2").arg(filePath, **writeError);
        } else if (!error.isEmpty()) {
            result.error = error;
        } else if (hasHttpStatus(reply) && (result.status < 200 || result.status > 299)) {
            result.error = QStringLiteral("HTTP status %1").arg(result.status);
        } else if (file->size() == 0) {
            result.error = QStringLiteral("empty body");
        } else if (!file->commit()) {
            result.error = QStringLiteral("cannot write %1: %2").arg(filePath, file->errorString());
        }
        if (!result.succeeded() && file->isOpen()) {
            // commit() after cancelWriting() removes the temporary file now, rather than when
            // the last of the handlers holding it goes, so no part of it outlives the completion
            // (a failed commit() has removed it already).
            file->cancelWriting();
            file->commit();
        }
        completion(result);
    });
}
