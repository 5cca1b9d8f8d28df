#include "platform/net/ImageLoader.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/FileStorage.h"
#include "platform/foundation/MainQueue.h"
#include "platform/net/HttpClient.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPointer>
#include <QThreadPool>

namespace {
constexpr qsizetype memoryCacheKiB = 128 * 1024;
// Cover art is at most 3000 x 3000 pixels, a few MiB as a JPEG or PNG; an answer that grows
// past this is a server that never stops.
constexpr qint64 maximumArtworkBytes = 8 * 1024 * 1024;
// Artwork loads at a time, from one host and in all: a chart of 200 rows asks for 200 pictures
// at once, and each load holds its answer and its decoded picture in memory.
constexpr int artworkLoadsPerHost = 4;
constexpr int artworkLoads = 6;
// A row whose cover failed asks again whenever it is configured, and a list reloads the rows on
// screen up to once a frame while a refresh goes on: without a memory of failures an address that
// always fails (a picture moved or deleted) would be asked for at every reload, taking the host's
// slots from good covers. The first back-off is short, so a passing fault heals at a reload a few
// seconds later; doubling up to an hour, a dead address costs 11 requests in the first hour of a
// run (at 0, 2, 6, 14, ... 2046 s) and one an hour after that.
constexpr double firstFailureBackOffSeconds = 2;
constexpr double longestFailureBackOffSeconds = 3600;

qsizetype costOf(const QImage& image)
{
    return std::max<qsizetype>(1, image.sizeInBytes() / 1024);
}

// The raster format that the bytes' signature names, or nothing. Artwork comes from outside and
// is read only in one of these formats, never in whichever format one of Qt's readers claims:
// the SVG reader, for one, draws the local pictures that an SVG names.
QByteArray rasterFormat(const QByteArray& bytes)
{
    if (bytes.startsWith("\x89PNG\r\n\x1a\n")) {
        return "png";
    }
    if (bytes.startsWith("\xff\xd8\xff")) {
        return "jpeg";
    }
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a")) {
        return "gif";
    }
    if (bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP") {
        return "webp";
    }
    if (bytes.startsWith("BM")) {
        return "bmp";
    }
    return {};
}
} // namespace

ImageLoader& ImageLoader::shared()
{
    static ImageLoader instance;
    return instance;
}

ImageLoader::ImageLoader()
    : m_memory(memoryCacheKiB)
    , m_transfers(artworkLoadsPerHost, artworkLoads)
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

QString ImageLoader::memoryKey(const QUrl& url, QSize pixelSize)
{
    return pixelSize.isValid() ? url.toString() + QStringLiteral("@%1x%2").arg(pixelSize.width()).arg(pixelSize.height())
                               : url.toString();
}

QImage ImageLoader::decode(const QByteArray& bytes, QSize pixelSize)
{
    const QByteArray format = rasterFormat(bytes);
    if (format.isEmpty()) {
        return {};
    }
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    const QSize target = pixelSize.isValid() && reader.size().isValid()
        ? reader.size().scaled(pixelSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1))
        : QSize();
    // JPEG scales while it decodes, which is much faster than scaling the decoded picture. The
    // other readers that offer it only scale the decoded picture, as below, but as it comes.
    if (target.isValid() && format == "jpeg") {
        reader.setScaledSize(target);
    }
    QImage image = reader.read();
    // Smooth scaling keeps a picture of one bit a pixel (a PNG of two colours or one) at one bit,
    // in black and white, here and wherever the picture is drawn at another size: it is handed on
    // in true colour.
    if (!image.isNull() && image.depth() < 8) {
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    }
    if (target.isValid() && !image.isNull() && image.size() != target) {
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

void ImageLoader::load(const QUrl& url, QObject* receiver, Completion completion, QSize pixelSize)
{
    Q_ASSERT(MainQueue::isMainThread());
    if (!m_latestTicket.contains(receiver)) {
        connect(receiver, &QObject::destroyed, this, [this, receiver] { m_latestTicket.remove(receiver); });
    }
    const quint64 ticket = m_nextTicket++;
    m_latestTicket.insert(receiver, ticket);
    // An episode or podcast without an image names none: that is no artwork, not a failure.
    if (url.isEmpty()) {
        completion(QImage());
        return;
    }
    const QString key = memoryKey(url, pixelSize);
    if (const QImage* cached = m_memory.object(key)) {
        m_latestTicket.insert(receiver, 0);
        completion(*cached);
        return;
    }
    const bool alreadyLoading = m_loading.contains(key);
    if (!alreadyLoading && failedLately(url)) {
        m_latestTicket.insert(receiver, 0);
        completion(QImage());
        return;
    }
    m_loading[key].append(Waiting{receiver, receiver, ticket, std::move(completion)});
    if (alreadyLoading) {
        return;
    }
    const QString path = diskPath(url);
    const quint64 clears = m_clears;
    QThreadPool::globalInstance()->start([this, url, key, pixelSize, path, clears] {
        QFile file(path);
        const QImage image = file.open(QIODevice::ReadOnly) ? decode(file.readAll(), pixelSize) : QImage();
        MainQueue::async([this, url, key, pixelSize, image, clears] {
            if (!image.isNull()) {
                remember(url, key, image, clears);
                deliver(key, image);
            } else if (isWanted(key)) {
                fetch(url, pixelSize, clears);
            } else {
                m_loading.remove(key);
            }
        });
    });
}

bool ImageLoader::isWanted(const QString& key) const
{
    const QList<Waiting> waiting = m_loading.value(key);
    return std::any_of(waiting.cbegin(), waiting.cend(), [this](const Waiting& request) {
        return request.guard && m_latestTicket.value(request.receiver) == request.ticket;
    });
}

void ImageLoader::fetch(const QUrl& url, QSize pixelSize, quint64 clears)
{
    m_transfers.enqueue(url, [this, url, pixelSize, clears](const TransferQueue::Finished& finished) {
        const QString key = memoryKey(url, pixelSize);
        if (!isWanted(key)) { // a row scrolled away while its picture waited for a slot
            m_loading.remove(key);
            finished();
            return;
        }
        // Read on the transfer thread, decoded on a worker thread: the answer's bytes never
        // pass through the GUI thread.
        HttpClient::transfers().get(url, [this, url, pixelSize, key, finished, clears](const HttpClient::Response& response) {
            QThreadPool::globalInstance()->start([this, url, pixelSize, key, finished, response, clears] {
                QString failure;
                const QImage image = pictureOf(url, response, pixelSize, clears, &failure);
                MainQueue::async([this, url, key, finished, image, failure, clears] {
                    if (image.isNull()) {
                        Console::print(QStringLiteral("Artwork could not be loaded from %1: %2").arg(url.toString(), failure));
                        rememberFailure(url, clears);
                    } else {
                        remember(url, key, image, clears);
                    }
                    deliver(key, image);
                    finished();
                });
            });
        }, maximumArtworkBytes);
    });
}

QImage ImageLoader::pictureOf(const QUrl& url, const HttpClient::Response& response, QSize pixelSize, quint64 clears,
                              QString* failure) const
{
    if (response.failed()) {
        *failure = response.error;
        return {};
    }
    if (response.status < 200 || response.status > 299) {
        *failure = QStringLiteral("HTTP status %1").arg(response.status);
        return {};
    }
    const QImage image = decode(response.body, pixelSize);
    if (image.isNull()) {
        *failure = QStringLiteral("not an image");
        return {};
    }
    QMutexLocker lock(&m_diskLock);
    QString error;
    if (clears == m_clears && !FileStorage::writeFileAtomically(diskPath(url), response.body, &error)) {
        Console::print(QStringLiteral("Artwork not cached on disk: %1").arg(error));
    }
    return image;
}

void ImageLoader::remember(const QUrl& url, const QString& key, const QImage& image, quint64 clears)
{
    m_failures.remove(url);
    if (clears == m_clears) {
        m_memory.insert(key, new QImage(image), costOf(image));
    }
}

void ImageLoader::rememberFailure(const QUrl& url, quint64 clears)
{
    if (clears != m_clears) {
        return;
    }
    const double now = Clock::now();
    const auto known = m_failures.find(url);
    if (known == m_failures.end()) {
        m_failures.insert(url, Failure{firstFailureBackOffSeconds, now + firstFailureBackOffSeconds});
    } else if (now >= known->retryAt) { // else a load at another size that was on its way: the same failure
        known->backOff = std::min(known->backOff * 2, longestFailureBackOffSeconds);
        known->retryAt = now + known->backOff;
    }
}

bool ImageLoader::failedLately(const QUrl& url) const
{
    const auto known = m_failures.constFind(url);
    return known != m_failures.cend() && Clock::now() < known->retryAt;
}

void ImageLoader::deliver(const QString& key, const QImage& image)
{
    for (const Waiting& request : m_loading.take(key)) {
        // Only a receiver that still exists and still wants this request gets the picture.
        if (request.guard && m_latestTicket.value(request.receiver) == request.ticket) {
            m_latestTicket.insert(request.receiver, 0);
            request.completion(image);
        }
    }
}

void ImageLoader::cancel(QObject* receiver)
{
    if (m_latestTicket.contains(receiver)) {
        m_latestTicket.insert(receiver, 0);
    }
}

bool ImageLoader::clearMemory()
{
    {
        // Also after a clear of the memory alone no load writes to the disk: once it returns, the
        // caller may clear the folder around the disk cache without a write under way.
        QMutexLocker lock(&m_diskLock);
        ++m_clears;
    }
    m_memory.clear();
    m_failures.clear();
    return true;
}

bool ImageLoader::clearDisk()
{
    QMutexLocker lock(&m_diskLock);
    ++m_clears;
    QDir dir(diskCacheDir());
    return !dir.exists() || dir.removeRecursively();
}
