#include "Services/OpmlImport.h"

#include "Model/GlobalStruct.h"
#include "Services/CloudDataManager.h"
#include "Services/FeedConversion.h"
#include "Services/OpmlReader.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/MainQueue.h"
#include "platform/net/FeedParser.h"

#include <QFile>
#include <QPointer>
#include <QThreadPool>
#include <algorithm>

namespace {

bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QStringLiteral("http") || scheme == QStringLiteral("https");
}

} // namespace

void OpmlImport::importFile(const QString& path, QObject* receiver, std::function<void(const PodcastPtr&)> add)
{
    QPointer<QObject> guard(receiver);
    QThreadPool::globalInstance()->start([guard, path, add = std::move(add)] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            Console::print(QStringLiteral("could not read ") + path + QStringLiteral(": ") + file.errorString());
            return;
        }
        const std::optional<QList<QUrl>> feeds = opmlFeedURLs(file.readAll());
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
