// The car display's content tree: two tabs, "Popular" (the top chart) and "Library" (the
// subscriptions), under each its podcasts, under a podcast the episodes of its feed, read
// when the display asks for the first of them. Every index is checked against the list at the
// moment it is used: the lists may have changed since the display counted them.
#include "Player/ViewController.h"

#include "Model/AudioThing.h"
#include "Model/GlobalStruct.h"
#include "Services/FeedConversion.h"
#include "Services/FetchContent.h"
#include "platform/foundation/Console.h"
#include "platform/media/AudioPlayer.h"
#include "platform/net/ImageLoader.h"
#include "platform/ui/Colors.h"
#include "platform/ui/ImageView.h"

#include <QPointer>

namespace {

const QList<PodcastPtr>& tabPodcasts(const QList<int>& indexPath)
{
    return indexPath.value(0) == 0 ? GlobalStruct::topPodcasts : GlobalStruct::bookmarkedPodcasts;
}

// The podcast at the path's second element, or null.
PodcastPtr podcastAt(const QList<int>& indexPath)
{
    return indexPath.size() >= 2 ? tabPodcasts(indexPath).value(indexPath[1]) : nullptr;
}

// The episode at the path's third element of the car display's list, or null.
EpisodePtr episodeAt(const QList<int>& indexPath)
{
    return indexPath.size() >= 3 ? GlobalStruct::searchFeedEpisodes.value(indexPath[2]) : nullptr;
}

// "[0, 3, 5]" followed by the suffix.
QString identifier(const QList<int>& indexPath, const QString& suffix)
{
    QStringList elements;
    for (int element : indexPath) {
        elements.append(QString::number(element));
    }
    return u'[' + elements.join(QStringLiteral(", ")) + u']' + suffix;
}

const QString containerSuffix = QStringLiteral(" Item");
const QString episodeSuffix = QStringLiteral(" Item a");

// The picture the image loader holds in memory for the address right now, else an empty
// image: an item's artwork is set once, so a picture that arrives later does not reach it.
QImage artworkAtHand(const std::optional<QString>& address)
{
    const QUrl url(address.value_or(QString()));
    QImage shown;
    if (url.isValid() && !url.isEmpty()) {
        QObject receiver;
        ImageLoader::shared().load(url, &receiver, [&shown](const QImage& image) { shown = image; });
        ImageLoader::shared().cancel(&receiver);
    }
    return shown;
}

} // namespace

int ViewController::numberOfChildItems(const QList<int>& indexPath)
{
    switch (indexPath.size()) {
    case 0:
        return 2;
    case 1:
        return int(tabPodcasts(indexPath).size());
    default:
        // One child while the feed has not arrived: asking for it starts the read.
        if (!podcastAt(indexPath)) {
            return 0;
        }
        return GlobalStruct::searchFeedEpisodes.isEmpty() ? 1 : int(GlobalStruct::searchFeedEpisodes.size());
    }
}

PlayableContentItemPtr ViewController::contentItem(const QList<int>& indexPath)
{
    if (indexPath.isEmpty()) {
        return nullptr;
    }
    if (indexPath.size() == 1) {
        const bool popular = indexPath[0] == 0;
        auto item = std::make_shared<PlayableContentItem>();
        item->identifier = identifier(indexPath, containerSuffix);
        item->title = popular ? QStringLiteral("Popular") : QStringLiteral("Library");
        const QString symbol = popular ? QStringLiteral("star.fill") : QStringLiteral("moon.fill");
        QMetaObject::invokeMethod(this, [this, item, symbol] { setTabArtwork(item, symbol); }, Qt::QueuedConnection);
        item->isContainer = true;
        item->isPlayable = false;
        return item;
    }
    const PodcastPtr podcast = podcastAt(indexPath);
    if (!podcast) {
        return nullptr;
    }
    GlobalStruct::searchFeedEpisodes.clear();
    auto item = std::make_shared<PlayableContentItem>();
    if (indexPath.size() == 2) {
        item->identifier = identifier(indexPath, containerSuffix);
        item->title = podcast->trackName.value_or(QString());
        item->subtitle = podcast->artistName.value_or(QString());
        QMetaObject::invokeMethod(this, [this, item, indexPath] { setPodcastArtwork(item, indexPath); },
                                  Qt::QueuedConnection);
        item->isStreamingContent = true;
        item->isContainer = true;
        item->isPlayable = false;
        return item;
    }
    // An episode: handed out bare, filled once its podcast's feed has been read (again for
    // every request: nothing is cached).
    item->identifier = identifier(indexPath, episodeSuffix);
    QPointer<ViewController> self(this);
    FetchContent::shared().fetchFeed(podcast->feedUrl.value_or(QString()),
                                     [self, indexPath, item](const QList<RSSFeed>& feeds) {
                                         if (self) {
                                             self->configureEpisodeContentItem(feeds, indexPath, item);
                                         }
                                     });
    return item;
}

void ViewController::configureEpisodeContentItem(const QList<RSSFeed>& feeds, const QList<int>& indexPath,
                                                 const PlayableContentItemPtr& item)
{
    if (feeds.isEmpty()) {
        return;
    }
    GlobalStruct::searchFeedEpisodes = makeEpisodes(feeds.first());
    const EpisodePtr episode = episodeAt(indexPath);
    if (!episode) {
        return;
    }
    item->title = episode->title;
    item->subtitle = episode->author;
    QMetaObject::invokeMethod(this, [this, item, indexPath] { setEpisodeArtwork(item, indexPath); },
                              Qt::QueuedConnection);
    item->playbackProgress = 0.0;
    item->isStreamingContent = true;
    item->isContainer = false;
    item->isPlayable = true;
}

void ViewController::setTabArtwork(const PlayableContentItemPtr& item, const QString& symbolName)
{
    item->artwork = Image::systemSymbol(symbolName).render(Colors::label(), 1.0);
}

void ViewController::setPodcastArtwork(const PlayableContentItemPtr& item, const QList<int>& indexPath)
{
    const PodcastPtr podcast = podcastAt(indexPath);
    item->artwork = artworkAtHand(podcast ? podcast->artworkUrl600 : std::nullopt);
}

void ViewController::setEpisodeArtwork(const PlayableContentItemPtr& item, const QList<int>& indexPath)
{
    const EpisodePtr episode = episodeAt(indexPath);
    item->artwork = artworkAtHand(episode ? episode->imageUrl : std::nullopt);
}

void ViewController::initiatePlayback(const QList<int>& indexPath, PlaybackCompletion completion)
{
    QMetaObject::invokeMethod(
        this, [this, indexPath, completion] { playCarPlayEpisode(indexPath, completion); }, Qt::QueuedConnection);
}

void ViewController::playCarPlayEpisode(const QList<int>& indexPath, const PlaybackCompletion& completion)
{
    const EpisodePtr episode = episodeAt(indexPath);
    if (!episode) {
        completion(QStringLiteral("no episode at ") + identifier(indexPath, QString()));
        return;
    }
    updateNowPlayingInfo();
    PlayableContentManager::shared().nowPlayingIdentifiers = {identifier(indexPath, episodeSuffix)};
    // Saved as every start saves it, so that the next start restores this episode, with the
    // podcast it was chosen under.
    const PodcastPtr podcast = podcastAt(indexPath);
    makeCurrentEpisode(episode, podcast && podcast->trackName ? QStringList{*podcast->trackName} : QStringList());

    // Streamed even when a downloaded copy exists.
    auto item = std::make_shared<AudioThing>(episode->streamUrl, std::nullopt, std::nullopt, std::nullopt,
                                             SourceType::Stream, std::nullopt, std::nullopt);
    QMetaObject::invokeMethod(this, [this, item] { setNowPlayingItemArtwork(item); }, Qt::QueuedConnection);
    player->wrapper().setRate(1.0);
    // Until the new item is in, the tick must not save the old item's position for this episode.
    m_loadedItem = nullptr;
    QString error;
    if (!player->load(item, true, &error)) {
        Console::print(QStringLiteral("error"));
        completion(error);
        return;
    }
    m_loadedItem = item;
    if (!GlobalStruct::isPlaying) {
        playTap();
    }
    completion(std::nullopt);
}

void ViewController::setNowPlayingItemArtwork(const std::shared_ptr<AudioThing>& item)
{
    if (!GlobalStruct::currentEpisode.isEmpty()) {
        loadArtwork(*GlobalStruct::currentEpisode.first());
    }
    item->artwork = playingArtworkImage->image().bitmap();
}
