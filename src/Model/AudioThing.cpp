/*
 * Constructs AudioThing by moving each given text, the artwork and the optional start time into
 * the fields that its AudioItem getters return as stored.
 */
#include "Model/AudioThing.h"

AudioThing::AudioThing(QString audioUrl, std::optional<QString> artist, std::optional<QString> title,
                       std::optional<QString> albumTitle, SourceType sourceType, std::optional<QImage> artwork,
                       std::optional<double> initialTime)
    : audioUrl(std::move(audioUrl))
    , artist(std::move(artist))
    , title(std::move(title))
    , albumTitle(std::move(albumTitle))
    , sourceType(sourceType)
    , artwork(std::move(artwork))
    , initialTime(initialTime)
{
}
