// Remote commands and the now-playing information.
#include "Player/ViewController.h"

#include "Model/GlobalStruct.h"
#include "platform/media/AudioPlayer.h"
#include "platform/system/NowPlayingInfoCenter.h"
#include "platform/ui/Haptics.h"
#include "platform/ui/ImageView.h"

#include <cmath>

void ViewController::setupRemoteCommands()
{
    // The skip intervals announced here stay those of start-up; the handlers skip by the
    // intervals chosen at the moment of the command.
    player->setRemoteCommands({
        RemoteCommand::play(),
        RemoteCommand::pause(),
        RemoteCommand::skipForward(double(GlobalStruct::forwardsSeconds)),
        RemoteCommand::skipBackward(double(GlobalStruct::backwardsSeconds)),
    });
    RemoteCommandController& commands = player->remoteCommandController;
    commands.handlePlayCommand = [this] {
        if (player->wrapper().rate() != 0) {
            return RemoteCommandStatus::CommandFailed;
        }
        playTap();
        return RemoteCommandStatus::Success;
    };
    commands.handlePauseCommand = [this] {
        if (player->wrapper().rate() == 0) {
            return RemoteCommandStatus::CommandFailed;
        }
        playTap();
        return RemoteCommandStatus::Success;
    };
    commands.handleSkipForwardCommand = [this] {
        Haptics::selection();
        if (player->itemCount() > 0) {
            forwardA();
        }
        return RemoteCommandStatus::Success;
    };
    commands.handleSkipBackwardCommand = [this] {
        Haptics::selection();
        if (player->itemCount() > 0) {
            backA();
        }
        return RemoteCommandStatus::Success;
    };
}

void ViewController::updateNowPlayingInfo()
{
    player->setAutomaticallyUpdateNowPlayingInfo(true);
    const EpisodePtr episode = GlobalStruct::currentEpisode.isEmpty() ? nullptr : GlobalStruct::currentEpisode.first();
    NowPlayingInfo info;
    info.title = episode ? episode->title : QString();
    const QImage artwork = playingArtworkImage->image().bitmap();
    if (!artwork.isNull()) {
        info.artwork = artwork;
    }
    info.playbackRate = player->wrapper().rate();
    const double elapsed = player->wrapper().currentTime();
    info.elapsedPlaybackTime = std::isnan(elapsed) ? 0.0 : elapsed;
    // Opening a stream, reading up to a position, refilling or starting again after a seek,
    // the player plays nothing yet: the elapsed time stands where it is to start.
    info.waitingForAudio = player->waitsForAudio();
    info.playbackDuration = knownLength();
    info.mediaType = NowPlayingInfoCenter::mediaTypeAudio;
    info.artist = episode ? episode->author : QString();
    NowPlayingInfoCenter::defaultCenter().setNowPlayingInfo(info);
}
