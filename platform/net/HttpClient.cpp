#include "platform/net/HttpClient.h"

#include "platform/foundation/MainQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QNetworkReply>
#include <QSaveFile>
#include <QThread>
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
    // Every redirect is vetted by us (see start()), so https -> http hops are followed too.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(maximumRedirects);
    request.setTransferTimeout(m_timeoutMs);
    return request;
}

QNetworkReply* HttpClient::start(const QUrl& url)
{
    QNetworkReply* reply = m_manager->get(makeRequest(url));
    connect(reply, &QNetworkReply::redirected, reply, &QNetworkReply::redirectAllowed);
    return reply;
}

void HttpClient::get(const QUrl& url, Completion completion)
{
    if (!MainQueue::isMainThread()) {
        MainQueue::async([this, url, completion = std::move(completion)]() mutable { get(url, std::move(completion)); });
        return;
    }
    QNetworkReply* reply = start(url);
    connect(reply, &QNetworkReply::finished, this, [reply, completion = std::move(completion)] {
        reply->deleteLater();
        Response response;
        response.error = transportError(reply);
        response.status = statusOf(reply);
        response.body = reply->readAll();
        response.contentType = reply->rawHeader("Content-Type");
        response.url = reply->url();
        completion(response);
    });
}

void HttpClient::download(const QUrl& url, const QString& filePath, DownloadCompletion completion, Progress progress)
{
    if (!MainQueue::isMainThread()) {
        MainQueue::async([this, url, filePath, completion = std::move(completion), progress = std::move(progress)]() mutable {
            download(url, filePath, std::move(completion), std::move(progress));
        });
        return;
    }
    auto file = std::make_shared<QSaveFile>(filePath);
    if (!QDir().mkpath(QFileInfo(filePath).absolutePath()) || !file->open(QIODevice::WriteOnly)) {
        const QString error = QStringLiteral("cannot write %1: %2").arg(filePath, file->errorString());
        MainQueue::async([completion = std::move(completion), error] { completion({error, 0}); });
        return;
    }
    QNetworkReply* reply = start(url);
    auto writeFailed = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::readyRead, this, [reply, file, writeFailed] {
        const QByteArray chunk = reply->readAll();
        if (!*writeFailed && file->write(chunk) != chunk.size()) {
            *writeFailed = true;
            reply->abort();
        }
    });
    if (progress) {
        connect(reply, &QNetworkReply::downloadProgress, this, std::move(progress));
    }
    connect(reply, &QNetworkReply::finished, this, [reply, file, writeFailed, filePath, completion = std::move(completion)] {
        reply->deleteLater();
        const QByteArray rest = reply->readAll();
        if (!*writeFailed && file->write(rest) != rest.size()) {
            *writeFailed = true;
        }
        DownloadResult result;
        result.status = statusOf(reply);
        if (*writeFailed) {
            result.error = QStringLiteral("cannot write %1: %2").arg(filePath, file->errorString());
        } else if (!transportError(reply).isEmpty()) {
            result.error = transportError(reply);
        } else if (hasHttpStatus(reply) && (result.status < 200 || result.status > 299)) {
            result.error = QStringLiteral("HTTP status %1").arg(result.status);
        } else if (!file->commit()) {
            result.error = QStringLiteral("cannot write %1: %2").arg(filePath, file->errorString());
        }
        if (!result.succeeded()) {
            file->cancelWriting();
        }
        completion(result);
    });
}
