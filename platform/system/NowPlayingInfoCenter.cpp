/*
 * Stores the single now-playing record and emits changed only when a new record differs from the
 * stored one.
 */
#include "platform/system/NowPlayingInfoCenter.h"

bool NowPlayingInfo::operator==(const NowPlayingInfo& other) const
{
    // Images compare by their pixels only when they are not the same shared image.
    const bool sameArtwork = artwork.has_value() == other.artwork.has_value()
        && (!artwork || artwork->cacheKey() == other.artwork->cacheKey() || *artwork == *other.artwork);
    // Every field counts, including the elapsed time and the rate, so a new position alone is a
    // change.
    return title == other.title && artist == other.artist && sameArtwork && playbackRate == other.playbackRate
        && elapsedPlaybackTime == other.elapsedPlaybackTime && waitingForAudio == other.waitingForAudio
        && playbackDuration == other.playbackDuration && mediaType == other.mediaType;
}

NowPlayingInfoCenter& NowPlayingInfoCenter::defaultCenter()
{
    static NowPlayingInfoCenter center;
    return center;
}

void NowPlayingInfoCenter::setNowPlayingInfo(const NowPlayingInfo& info)
{
    // An identical record is dropped, so listeners get no signal for it.
    if (info == m_info) {
        return;
    }
    m_info = info;
    emit changed();
}
