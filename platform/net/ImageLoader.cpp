#include "platform/net/ImageLoader.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/FileStorage.h"
#include "platform/foundation/MainQueue.h"
#include "platform/net/HttpClient.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QThreadPool>

namespace {
constexpr qsizetype memoryCacheKiB = 128 * 1024;

qsizetype costOf(const QImage& image)
{
    return std::max<qsizetype>(1, image.sizeInBytes() / 1024);
}
} // namespace

ImageLoader& ImageLoader::shared()
{
    static ImageLoader instance;
    return instance;
}

ImageLoader::ImageLoader()
    : m_memory(memoryCacheKiB)
{
}

QString ImageLoader::diskCacheDir() const
{
    return AppPaths::cacheDir() + QStringLiteral("/images");
}

QString ImageLoader::diskPath(const QUrl& url) const
{
    const QByteArray hash = QCryptographicHash::hash(url.toEncoded(), QCryptographicHash::Sha1).toHex();
    return diskCacheDir() + u'/' + QString::fromLatin1(hash);
}

void ImageLoader::load(const QUrl& url, QObject* receiver, Completion completion)
{
    Q_ASSERT(MainQueue::isMainThread());
    if (!m_latestTicket.contains(receiver)) {
        connect(receiver, &QObject::destroyed, this, [this, receiver] { m_latestTicket.remove(receiver); });
    }
    const quint64 ticket = m_nextTicket++;
    m_latestTicket.insert(receiver, ticket);
    if (const QImage* cached = m_memory.object(url.toString())) {
        m_latestTicket.insert(receiver, 0);
        completion(*cached);
        return;
    }
    const QString path = diskPath(url);
    QPointer<QObject> guard(receiver);
    QThreadPool::globalInstance()->start([this, url, path, guard, receiver, ticket, completion = std::move(completion)]() mutable {
        QFile file(path);
        const QImage image = file.open(QIODevice::ReadOnly) ? QImage::fromData(file.readAll()) : QImage();
        MainQueue::async([this, url, guard, receiver, ticket, image, completion = std::move(completion)]() mutable {
            if (!image.isNull()) {
                m_memory.insert(url.toString(), new QImage(image), costOf(image));
                finish(guard ? receiver : nullptr, ticket, completion, image);
            } else if (guard && m_latestTicket.value(receiver) == ticket) {
                fetch(url, receiver, ticket, std::move(completion));
            }
        });
    });
}

void ImageLoader::fetch(const QUrl& url, QObject* receiver, quint64 ticket, Completion completion)
{
    QPointer<QObject> guard(receiver);
    HttpClient::shared().get(url, [this, url, guard, receiver, ticket, completion = std::move(completion)](const HttpClient::Response& response) {
        const bool answered = !response.failed() && response.status >= 200 && response.status < 300;
        QThreadPool::globalInstance()->start([this, url, guard, receiver, ticket, completion, response, answered] {
            const QImage image = answered ? QImage::fromData(response.body) : QImage();
            QString error;
            if (!image.isNull() && !FileStorage::writeFileAtomically(diskPath(url), response.body, &error)) {
                Console::print(QStringLiteral("Artwork not cached on disk: %1").arg(error));
            }
            MainQueue::async([this, url, guard, receiver, ticket, completion, response, answered, image] {
                if (image.isNull()) {
                    const QString reason = response.failed() ? response.error
                        : answered ? QStringLiteral("not an image")
                                   : QStringLiteral("HTTP status %1").arg(response.status);
                    Console::print(QStringLiteral("Artwork could not be loaded from %1: %2").arg(url.toString(), reason));
                } else {
                    m_memory.insert(url.toString(), new QImage(image), costOf(image));
                }
                finish(guard ? receiver : nullptr, ticket, completion, image);
            });
        });
    });
}

void ImageLoader::finish(QObject* receiver, quint64 ticket, const Completion& completion, const QImage& image)
{
    if (!receiver || m_latestTicket.value(receiver) != ticket) {
        return;
    }
    m_latestTicket.insert(receiver, 0);
    completion(image);
}

void ImageLoader::cancel(QObject* receiver)
{
    if (m_latestTicket.contains(receiver)) {
        m_latestTicket.insert(receiver, 0);
    }
}

bool ImageLoader::clearMemory()
{
    m_memory.clear();
    return true;
}

bool ImageLoader::clearDisk()
{
    QDir dir(diskCacheDir());
    return !dir.exists() || dir.removeRecursively();
}
