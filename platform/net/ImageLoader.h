#pragma once
// Artwork by address, with a memory cache and a disk cache (under the program's cache
// folder). A request belongs to a receiver (the view that shows the image): a newer
// request for the same receiver replaces the older one, and a result arrives only while
// its request is still the receiver's latest and the receiver exists, so a late image
// never lands on a view that has moved on. Requests for a picture already on its way wait
// for that one load. A few loads run at a time, each answer within a size limit of its own.
// Reading (on the HTTP client's transfer thread), decoding and scaling (for artwork asked for
// at a size) happen off the GUI thread; a picture is decoded only as a PNG, JPEG, GIF, WebP or
// BMP picture, told by the bytes' signature: anything else is no artwork, and is not cached.
// An address whose load brought no picture (no answer, an error status, not a picture, or an
// address the HTTP client refuses) is remembered: until a back-off has passed, a request for it
// is answered at once with no picture, without the disk or the network; the back-off grows with
// each failure of the address, and a picture from it ends it. A load dropped because nobody
// wanted it any more is no failure. A clear wins over the loads under way: what a load started
// before it brings is still handed to its receivers but kept in neither cache. Use from the GUI
// thread (clearDisk from any).
#include "platform/net/HttpClient.h"
#include "platform/net/TransferQueue.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <atomic>
#include <functional>

class ImageLoader : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(const QImage& image)>; // a null image when loading failed

    static ImageLoader& shared();

    // From memory (a picture, or no picture for an address that failed lately) the completion
    // runs at once; from disk or the network it runs later on the GUI thread. With a pixel size
    // the image arrives scaled to fit it (aspect kept), so rows of long lists only draw it; the
    // memory cache keeps it at that size.
    void load(const QUrl& url, QObject* receiver, Completion completion, QSize pixelSize = {});
    // Forgets the receiver's pending request: its completion will not run.
    void cancel(QObject* receiver);

    // Forgets the pictures in memory and the addresses that failed.
    bool clearMemory();
    bool clearDisk();
    QString diskCacheDir() const;

private:
    ImageLoader();
    QString diskPath(const QUrl& url) const;
    static QString memoryKey(const QUrl& url, QSize pixelSize);
    static QImage decode(const QByteArray& bytes, QSize pixelSize);
    void fetch(const QUrl& url, QSize pixelSize, quint64 clears);
    // On a worker thread: the picture that the answer for url holds, now in the disk cache unless
    // the cache was cleared since `clears`; or a null image and why there is none.
    QImage pictureOf(const QUrl& url, const HttpClient::Response& response, QSize pixelSize, quint64 clears,
                     QString* failure) const;
    // Into the memory cache, unless it was cleared since `clears`; the address works again.
    void remember(const QUrl& url, const QString& key, const QImage& image, quint64 clears);
    // Starts or lengthens the back-off of the address, unless a cache was cleared since `clears`.
    void rememberFailure(const QUrl& url, quint64 clears);
    bool failedLately(const QUrl& url) const;
    // Hands the picture (null when it could not be loaded) to every request waiting for it.
    void deliver(const QString& key, const QImage& image);
    bool isWanted(const QString& key) const;

    struct Waiting {
        QPointer<QObject> guard;
        QObject* receiver;
        quint64 ticket;
        Completion completion;
    };

    QCache<QString, QImage> m_memory; // cost: KiB of pixels
    struct Failure {
        double backOff; // seconds
        double retryAt; // Clock::now()
    };
    QHash<QUrl, Failure> m_failures;
    QHash<QString, QList<Waiting>> m_loading; // by memory key: the requests a load in progress serves
    QHash<QObject*, quint64> m_latestTicket; // per receiver; 0 when nothing is pending
    quint64 m_nextTicket = 1;
    TransferQueue m_transfers; // the loads from the network
    // Clears so far. A load keeps what it brings only while the count is the one it started
    // with; the disk cache is written and cleared under the lock, so a clear never overlaps a
    // write and no write starts after a clear.
    std::atomic<quint64> m_clears = 0;
    mutable QMutex m_diskLock;
};
