// Starting episodes, keeping the player's queue in step with the play queue, and restoring the last episode.
#include "Player/ViewController.h"

#include "Model/AudioThing.h"
#include "Model/GlobalStruct.h"
#include "Services/DownloadPaths.h"
#include "Services/LibraryFiles.h"
#include "platform/foundation/Console.h"
#include "platform/media/AudioPlayer.h"
#include "platform/net/ImageLoader.h"
#include "platform/ui/Animation.h"
#include "platform/ui/FloatSlider.h"
#include "platform/ui/ImageView.h"

#include <QTimer>
#include <QUrl>
#include <cmath>
#include <utility>

namespace {

constexpr int frameMs = 16; // a frame at 60 Hz: the list cannot be seen to change more often

// The item the player gets for an episode: its downloaded copy when there is one, else its stream.
AudioItemPtr episodeItem(const Episode& episode, std::optional<QImage> artwork, std::optional<double> initialTime)
{
    if (const std::optional<QString> copy = DownloadPaths::existingCopy(episode)) {
        return std::make_shared<AudioThing>(QUrl::fromLocalFile(*copy).toString(QUrl::FullyEncoded), std::nullopt,
                                            std::nullopt, std::nullopt, SourceType::File, std::move(artwork),
                                            initialTime);
    }
    return std::make_shared<AudioThing>(episode.streamUrl, std::nullopt, std::nullopt, std::nullopt,
                                        SourceType::Stream, std::move(artwork), initialTime);
}

AudioItemPtr streamItem(const QString& address)
{
    return std::make_shared<AudioThing>(address, std::nullopt, std::nullopt, std::nullopt, SourceType::Stream,
                                        std::nullopt, std::nullopt);
}

} // namespace

void ViewController::playNew()
{
    if (GlobalStruct::requestedEpisodes.isEmpty()) {
        return;
    }
    // The requesting screen names the podcast as it requests (the page's channel, a timeline
    // entry's subscription).
    startEpisode(GlobalStruct::requestedEpisodes.first(), GlobalStruct::extraDetails, false);
}

void ViewController::playFromPlaylist()
{
    const int index = GlobalStruct::queueIndex;
    if (index < 0 || index >= GlobalStruct::queuedEpisodes.size()) {
        return;
    }
    // A queue entry does not know its podcast.
    startEpisode(GlobalStruct::queuedEpisodes.at(index), {}, true);
}

void ViewController::startEpisode(const EpisodePtr& episode, const QStringList& podcast, bool fromPlaylist)
{
    player->setMeteringEnabled(false);
    player->stop();
    player->setMeteringEnabled(true);

    makeCurrentEpisode(episode, podcast);
    if (fromPlaylist) {
        GlobalStruct::requestedEpisodes.clear();
    }

    loadArtwork(*episode);
    updateNowPlayingInfo();
    Animation::animate(0.4, 0.4, {}, [this] { slider->setValue(0); },
                       [this](bool) {
                           if (idiom() == UserInterfaceIdiom::Phone) {
                               showsTap();
                           }
                       });

    if (fromPlaylist) {
        // A playlist entry starts playing, so the screen takes its playing look in any case.
        GlobalStruct::isPlaying = false;
        playTap();
    } else {
        GlobalStruct::isPlaying = !GlobalStruct::isPlaying;
        if (!GlobalStruct::isPlaying) {
            playTap();
        }
    }

    const QImage artwork = playingArtworkImage->image().bitmap();
    if (!loadEpisode(episode, fromPlaylist, artwork)) {
        return;
    }
    if (!fromPlaylist) {
        GlobalStruct::isPlaying = true;
        playTap();
    }
    updateNowPlayingInfo();
    startTickTimer(&ViewController::playbackTick);
}

void ViewController::makeCurrentEpisode(const EpisodePtr& episode, const QStringList& podcast)
{
    // The position is reset before the episode is saved: the first ticks cannot save one (the
    // length is not known yet), and the old position must never be restored with the new episode.
    GlobalStruct::currentEpisodeTime = 0;
    LibraryFiles::save(LibraryFile::CurrentEpisodeTime, LibraryFiles::Mirror::Skip);
    GlobalStruct::currentEpisode = {episode};
    // The podcast goes with the episode on every path, saved with it: "All Episodes in Podcast"
    // opens it, and activation reads both files back together.
    GlobalStruct::extraDetails = podcast;
    LibraryFiles::save(LibraryFile::ExtraDetails, LibraryFiles::Mirror::Skip);
    LibraryFiles::save(LibraryFile::CurrentEpisode);
}

void ViewController::loadArtwork(const Episode& episode)
{
    // The label keeps what it shows until the episode's image arrives.
    ImageLoader::shared().load(QUrl(episode.imageUrl.value_or(QString())), playingArtworkImage,
                               [this](const QImage& image) {
                                   if (!image.isNull()) {
                                       playingArtworkImage->setImage(Image::fromImage(image));
                                   }
                               });
}

bool ViewController::loadEpisode(const EpisodePtr& episode, bool playWhenReady, std::optional<QImage> artwork,
                                 std::optional<double> initialTime)
{
    m_loadedItem = nullptr;
    const AudioItemPtr item = episodeItem(*episode, std::move(artwork), initialTime);
    if (!player->load(item, playWhenReady)) {
        Console::print(QStringLiteral("Failed to load URL"));
        return false;
    }
    m_loadedItem = item;
    const double feedLength = episode->duration.value_or(0);
    m_loadedFeedLength = std::isfinite(feedLength) && feedLength > 0 ? feedLength : 0;
    return true;
}

void ViewController::refreshTable()
{
    // A refresh of the library merges one feed at a time and asks for a reload after each, up
    // to hundreds a second, and a reload builds every row on screen anew. So the list reloads
    // at once, then at most once a frame while the asks go on; the last ask is always followed
    // by a reload.
    if (!m_listReloadFrame) {
        m_listReloadFrame = new QTimer(this);
        m_listReloadFrame->setSingleShot(true);
        m_listReloadFrame->setInterval(frameMs);
        connect(m_listReloadFrame, &QTimer::timeout, this, [this] {
            if (std::exchange(m_listReloadOwed, false)) {
                reloadListPanel();
                m_listReloadFrame->start();
            }
        });
    }
    if (m_listReloadFrame->isActive()) {
        m_listReloadOwed = true;
        return;
    }
    reloadListPanel();
    m_listReloadFrame->start();
}

void ViewController::addToQueueNext()
{
    if (GlobalStruct::queuedEpisodes.isEmpty()) {
        return;
    }
    if (!player->add(streamItem(GlobalStruct::queuedEpisodes.first()->streamUrl), true)) {
        Console::print(QStringLiteral("error adding to queue"));
    }
}

void ViewController::addToQueueLast()
{
    const QString address =
        GlobalStruct::queuedEpisodes.isEmpty() ? QString() : GlobalStruct::queuedEpisodes.last()->streamUrl;
    if (!player->insert({streamItem(address)}, int(GlobalStruct::queuedEpisodes.size()))) {
        Console::print(QStringLiteral("error adding to queue"));
    }
}

void ViewController::updatePlayer1()
{
    player->setMeteringEnabled(true);
    if (!LibraryFiles::read(LibraryFile::CurrentEpisode) || !LibraryFiles::read(LibraryFile::CurrentEpisodeTime) ||
        GlobalStruct::currentEpisode.isEmpty()) {
        return;
    }
    const EpisodePtr episode = GlobalStruct::currentEpisode.first();
    loadArtwork(*episode);
    updateNowPlayingInfo();
    if (!loadEpisode(episode, false, std::nullopt, double(GlobalStruct::currentEpisodeTime))) {
        return;
    }
    updateNowPlayingInfo();
    slider->setValue(GlobalStruct::currentEpisodeTime);
    startTickTimer(&ViewController::restoredPlaybackTick);
}
