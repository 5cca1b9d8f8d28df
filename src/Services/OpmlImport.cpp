#include "Services/OpmlImport.h"

#include "Model/GlobalStruct.h"
#include "Services/CloudDataManager.h"
#include "Services/FeedConversion.h"
#include "Services/OpmlReader.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/FileStorage.h"
#include "platform/foundation/MainQueue.h"
#include "platform/net/FeedParser.h"
#include "platform/net/TransferQueue.h"
#include "platform/net/UrlText.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <QTimer>
#include <memory>

namespace {

constexpr qint64 maxOpmlBytes = 16 << 20; // far above any real subscription list

// How many of an import's reads wait in the transfer queue at a time: enough to keep its
// slots busy across the hosts of a list, and a file of hundreds of thousands of addresses
// still never holds a request for each.
constexpr qsizetype readsAhead = 32;
// How far the reads may run ahead of the first feed that has not answered: the answers after
// it are held until it has, and the podcasts they hold are small.
constexpr qsizetype answersHeldAtMost = 1024;
// What has arrived is added at most this often: each addition orders, reloads and saves the
// whole list.
constexpr int batchIntervalMs = 1000;

// The feed reads of imports, bounded per host like the timeline's, so that none waits in the
// network stack until its own timeout ends it.
TransferQueue& importReads()
{
    static TransferQueue reads(2, 4);
    return reads;
}

bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QStringLiteral("http") || scheme == QStringLiteral("https");
}

// The bytes of the file when it is a regular file within the limit; anything else gets one
// console line. It is opened without waiting, so that a FIFO holds no thread (quitting
// waits for the thread pool), and checked once open, so that it cannot change in between.
std::optional<QByteArray> fileBytes(const QString& path)
{
    const auto refused = [&](const QString& reason) {
        Console::print(QStringLiteral("could not read ") + path + QStringLiteral(": ") + reason);
        return std::nullopt;
    };
    QString error;
    const std::optional<QByteArray> bytes = FileStorage::readRegularFile(path, &error, maxOpmlBytes + 1);
    if (!bytes) {
        return refused(error);
    }
    if (bytes->size() > maxOpmlBytes) {
        return refused(QStringLiteral("larger than 16 MiB"));
    }
    return bytes;
}

// One import: its web feeds in the file's order, read through the imports' queue and added a
// batch at a time. GUI thread; kept alive by its reads.
class Import : public std::enable_shared_from_this<Import> {
public:
    Import(QStringList feeds, QObject* receiver, OpmlImport::AddBatch add)
        : m_feeds(std::move(feeds))
        , m_receiver(receiver)
        , m_add(std::move(add))
    {
    }

    // Hands the queue the next feeds, as many as may wait there; none once the receiver is gone.
    void readMore()
    {
        while (m_receiver && m_nextRead < m_feeds.size() && m_reading < readsAhead &&
               m_nextRead - m_nextInOrder < answersHeldAtMost) {
            const qsizetype index = m_nextRead++;
            ++m_reading;
            const QUrl feedUrl = urlFromString(m_feeds.at(index)).value(); // a web address, checked before
            FeedParser(feedUrl).parseAsync(
                [import = shared_from_this(), index, feedUrl](const FeedParseResult& result) {
                    PodcastPtr podcast;
                    if (result.isFailure()) {
                        Console::print(result.error);
                    } else if (result.format == FeedFormat::rss) {
                        podcast = makePodcast(result.rss, feedUrl);
                    }
                    MainQueue::async([import, index, podcast] { import->answered(index, podcast); });
                },
                &importReads());
        }
    }

private:
    // The feed at `index` has answered, with a podcast or with nothing to add (null).
    void answered(qsizetype index, const PodcastPtr& podcast)
    {
        --m_reading;
        m_held.insert(index, podcast);
        for (auto next = m_held.find(m_nextInOrder); next != m_held.end(); next = m_held.find(m_nextInOrder)) {
            if (*next) {
                m_batch.append(*next);
            }
            m_held.erase(next);
            ++m_nextInOrder;
        }
        if (m_nextInOrder == m_feeds.size()) {
            addBatch();
        } else if (!m_batch.isEmpty() && !m_batchDue) {
            m_batchDue = true;
            QTimer::singleShot(batchIntervalMs, [weak = weak_from_this()] {
                if (const std::shared_ptr<Import> import = weak.lock()) {
                    import->addBatch();
                }
            });
        }
        readMore();
    }

    void addBatch()
    {
        m_batchDue = false;
        if (m_batch.isEmpty()) {
            return;
        }
        CloudDataManager::shared().afterLibraryRead([receiver = m_receiver, add = m_add, batch = std::exchange(m_batch, {})] {
            if (receiver) {
                add(batch);
            }
        });
    }

    const QStringList m_feeds; // as the file writes them: a third of the memory that URLs take
    const QPointer<QObject> m_receiver;
    const OpmlImport::AddBatch m_add;
    qsizetype m_nextRead = 0;    // the first feed not handed to the queue yet
    qsizetype m_reading = 0;     // feeds handed to the queue that have not answered
    qsizetype m_nextInOrder = 0; // the first feed whose answer has not been taken in order
    QHash<qsizetype, PodcastPtr> m_held; // answers that came before an earlier feed's
    QList<PodcastPtr> m_batch;   // taken in order, not added yet
    bool m_batchDue = false;
};

// What makes an imported podcast a repeat: its title and its author, an absent one differing
// from every present one, the empty text included.
struct ImportIdentity {
    std::optional<QString> title;
    std::optional<QString> author;
    bool operator==(const ImportIdentity&) const = default;
};

size_t qHash(const ImportIdentity& identity, size_t seed = 0)
{
    return qHashMulti(seed, identity.title.has_value(), identity.title.value_or(QString()), identity.author.has_value(),
                      identity.author.value_or(QString()));
}

} // namespace

void OpmlImport::importFile(const QString& path, QObject* receiver, AddBatch add)
{
    QPointer<QObject> guard(receiver);
    QThreadPool::globalInstance()->start([guard, path, add = std::move(add)] {
        std::optional<QByteArray> bytes = fileBytes(path);
        std::optional<QStringList> feeds = bytes ? opmlFeedURLs(std::move(*bytes)) : std::nullopt;
        if (!feeds) {
            return;
        }
        feeds->removeIf([](const QString& address) {
            const QUrl feedUrl = urlFromString(address).value(); // the reader gives only addresses that read as URLs
            if (isWebAddress(feedUrl)) {
                return false;
            }
            Console::print(QStringLiteral("not a web address: ") + feedUrl.toString());
            return true;
        });
        if (feeds->isEmpty()) {
            return;
        }
        MainQueue::async([guard, add, feeds = std::move(*feeds)] {
            if (guard) {
                std::make_shared<Import>(feeds, guard, add)->readMore();
            }
        });
    });
}

void OpmlImport::addSubscriptions(const QList<PodcastPtr>& podcasts)
{
    GlobalStruct::bookmarkedPodcasts.append(podcasts);
    QList<PodcastPtr> kept;
    QSet<ImportIdentity> identities;
    for (const PodcastPtr& candidate : std::as_const(GlobalStruct::bookmarkedPodcasts)) {
        const qsizetype before = identities.size();
        identities.insert({candidate->trackName, candidate->artistName});
        if (identities.size() > before) {
            kept.append(candidate);
        }
    }
    GlobalStruct::bookmarkedPodcasts = kept;
}
