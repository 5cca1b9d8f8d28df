#include "platform/net/HttpClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QNetworkReply>
#include <QSaveFile>
#include <QThread>
#include <algorithm>
#include <memory>

namespace {

constexpr int maximumRedirects = 10;

bool hasHttpStatus(QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

// The transport error of a reply (no connection, timeout, a body cut off), or empty when a
// whole HTTP answer arrived, whatever its status: the caller judges the status and body.
QString transportError(QNetworkReply* reply)
{
    const QNetworkReply::NetworkError error = reply->error();
    if (error == QNetworkReply::NoError || (hasHttpStatus(reply) && error >= QNetworkReply::ContentAccessDenied)) {
        return {};
    }
    return reply->errorString();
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

} // namespace

HttpClient& HttpClient::shared()
{
    static HttpClient* instance = [] {
        auto* client = new HttpClient;
        client->moveToThread(QCoreApplication::instance()->thread());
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
        // The thread stops with the application, before the network code it runs is torn down.
        qAddPostRoutine([] {
            thread->quit();
            thread->wait();
        });
        auto* client = new HttpClient;
        client->moveToThread(thread);
        return client;
    }();
    return *instance;
}

HttpClient::HttpClient()
    : m_manager(new QNetworkAccessManager(this))
{
}

QByteArray HttpClient::userAgent()
{
    return QByteArrayLiteral("Velloraph/0.1 (Linux; podcast player)");
}

QNetworkRequest HttpClient::makeRequest(const QUrl& url) const
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    // Redirects are followed by start() itself, so that https -> http hops work too.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(m_timeoutMs);
    return request;
}

void HttpClient::start(const QUrl& url, int redirectsLeft, const ReplyHandler& onData, const FinishHandler& onFinished)
{
    QNetworkReply* reply = m_manager->get(makeRequest(url));
    if (onData) {
        connect(reply, &QNetworkReply::readyRead, this, [reply, onData] {
            if (redirectTarget(reply).isEmpty()) {
                onData(reply);
            }
        });
    }
    connect(reply, &QNetworkReply::finished, this, [this, reply, redirectsLeft, onData, onFinished] {
        reply->deleteLater();
        const QUrl target = redirectTarget(reply);
        if (target.isEmpty()) {
            onFinished(reply, transportError(reply));
        } else if (target.scheme() != QLatin1StringView("http") && target.scheme() != QLatin1StringView("https")) {
            // A web answer never leads to a local file or another protocol.
            onFinished(reply, QStringLiteral("refused redirect to %1").arg(target.toDisplayString()));
        } else if (redirectsLeft == 0) {
            onFinished(reply, QStringLiteral("too many redirects (more than %1)").arg(maximumRedirects));
        } else {
            start(target, redirectsLeft - 1, onData, onFinished);
        }
    });
}

void HttpClient::get(const QUrl& url, Completion completion)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, url, completion = std::move(completion)]() mutable { get(url, std::move(completion)); });
        return;
    }
    start(url, maximumRedirects, {}, [completion = std::move(completion)](QNetworkReply* reply, const QString& error) {
        Response response;
        response.error = error;
        response.status = statusOf(reply);
        response.body = reply->readAll();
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
    auto file = std::make_shared<QSaveFile>(filePath);
    if (!QDir().mkpath(QFileInfo(filePath).absolutePath()) || !file->open(QIODevice::WriteOnly)) {
        const QString error = QStringLiteral("cannot write %1: %2").arg(filePath, file->errorString());
        QMetaObject::invokeMethod(this, [completion = std::move(completion), error] { completion({error, 0}); }, Qt::QueuedConnection);
        return;
    }
    auto writeFailed = std::make_shared<bool>(false);
    const ReplyHandler onData = [file, writeFailed, progress = std::move(progress)](QNetworkReply* reply) {
        const QByteArray chunk = reply->readAll();
        if (!*writeFailed && file->write(chunk) != chunk.size()) {
            *writeFailed = true;
            reply->abort();
        }
        if (progress) {
            progress(file->size(), reply->header(QNetworkRequest::ContentLengthHeader).isValid()
                                       ? reply->header(QNetworkRequest::ContentLengthHeader).toLongLong()
                                       : -1);
        }
    };
    start(url, maximumRedirects, onData, [file, writeFailed, filePath, completion = std::move(completion)](QNetworkReply* reply, const QString& error) {
        const QByteArray rest = reply->readAll();
        if (!*writeFailed && file->write(rest) != rest.size()) {
            *writeFailed = true;
        }
        DownloadResult result;
        result.status = statusOf(reply);
        if (*writeFailed) {
            result.error = QStringLiteral("cannot write %1: %2").arg(filePath, file->errorString());
        } else if (!error.isEmpty()) {
            result.error = error;
        } else if (hasHttpStatus(reply) && (result.status < 200 || result.status > 299)) {
            result.error = QStringLiteral("HTTP status %1").arg(result.status);
        } else if (file->size() == 0) {
            result.error = QStringLiteral("empty body");
        } else if (!file->commit()) {
            result.error = QStringLiteral("cannot write %1: %2").arg(filePath, file->errorString());
        }
        if (!result.succeeded()) {
            file->cancelWriting();
        }
        completion(result);
    });
}
