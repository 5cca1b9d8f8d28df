#include "Services/OpmlImport.h"

#include "Model/GlobalStruct.h"
#include "Services/CloudDataManager.h"
#include "Services/FeedConversion.h"
#include "Services/OpmlReader.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/FileStorage.h"
#include "platform/foundation/MainQueue.h"
#include "platform/net/FeedParser.h"

#include <QPointer>
#include <QThreadPool>
#include <algorithm>

namespace {

constexpr qint64 maxOpmlBytes = 16 << 20; // far above any real subscription list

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

} // namespace

void OpmlImport::importFile(const QString& path, QObject* receiver, std::function<void(const PodcastPtr&)> add)
{
    QPointer<QObject> guard(receiver);
    QThreadPool::globalInstance()->start([guard, path, add = std::move(add)] {
        const std::optional<QByteArray> bytes = fileBytes(path);
        const std::optional<QList<QUrl>> feeds = bytes ? opmlFeedURLs(*bytes) : std::nullopt;
        if (!feeds) {
            return;
        }
        for (const QUrl& feedUrl : *feeds) {
            if (!isWebAddress(feedUrl)) {
                Console::print(QStringLiteral("not a web address: ") + feedUrl.toString());
                continue;
            }
            FeedParser(feedUrl).parseAsync([guard, add, feedUrl](const FeedParseResult& result) {
                if (result.isFailure()) {
                    Console::print(result.error);
                    return;
                }
                if (result.format != FeedFormat::rss) {
                    return;
                }
                const PodcastPtr imported = makePodcast(result.rss, feedUrl);
                MainQueue::async([guard, add, imported] {
                    CloudDataManager::shared().afterLibraryRead([guard, add, imported] {
                        if (guard) {
                            add(imported);
                        }
                    });
                });
            });
        }
    });
}

void OpmlImport::addSubscription(const PodcastPtr& podcast)
{
    GlobalStruct::bookmarkedPodcasts.append(podcast);
    QList<PodcastPtr> kept;
    for (const PodcastPtr& candidate : std::as_const(GlobalStruct::bookmarkedPodcasts)) {
        const bool repeated = std::any_of(kept.cbegin(), kept.cend(), [&](const PodcastPtr& earlier) {
            return earlier->artistName == candidate->artistName && earlier->trackName == candidate->trackName;
        });
        if (!repeated) {
            kept.append(candidate);
        }
    }
    GlobalStruct::bookmarkedPodcasts = kept;
}
