#pragma once
// Library contents that name their own generation, so a file read after a crash tells which
// save wrote it and whether it was written whole: generation g fills all six members with
// texts of g (the lists' lengths depend on g too), the position is g + 0.5 seconds.
#include "Model/GlobalStruct.h"
#include "Services/LibraryFiles.h"
#include "platform/foundation/Json.h"

#include <optional>

namespace LibraryGenerations {

inline const QList<LibraryFile> allFiles = {LibraryFile::BookmarkedPodcasts, LibraryFile::QueuedEpisodes,
                                             LibraryFile::MarkedEpisodes,     LibraryFile::ExtraDetails,
                                             LibraryFile::CurrentEpisode,     LibraryFile::CurrentEpisodeTime};

inline EpisodePtr episode(int generation, int index)
{
    // Long descriptions make each save take long enough to be cut in the middle.
    const QString tag = QStringLiteral("%1.%2").arg(generation).arg(index);
    return std::make_shared<Episode>(tag, generation * 1000.0 + index, QStringLiteral("description %1 ").arg(tag).repeated(200),
                                     QStringLiteral("author %1").arg(tag), QStringLiteral("https://example.com/%1.jpg").arg(tag),
                                     QStringLiteral("https://example.com/%1.mp3").arg(tag), generation + 0.25);
}

// Sets every member to generation g.
inline void fill(int generation)
{
    GlobalStruct::bookmarkedPodcasts.clear();
    for (int i = 0; i < generation % 7 + 1; ++i) {
        const QString tag = QStringLiteral("%1.%2").arg(generation).arg(i);
        GlobalStruct::bookmarkedPodcasts.append(std::make_shared<Podcast>(
            tag, QStringLiteral("artist %1").arg(tag), QStringLiteral("https://example.com/%1.jpg").arg(tag), generation,
            QStringLiteral("https://example.com/%1.xml").arg(tag), QStringLiteral("Comedy"), std::nullopt));
    }
    GlobalStruct::queuedEpisodes.clear();
    for (int i = 0; i < generation % 5 + 1; ++i) {
        GlobalStruct::queuedEpisodes.append(episode(generation, i));
    }
    GlobalStruct::markedEpisodes.clear();
    for (int i = 0; i < generation % 50 + 1; ++i) {
        GlobalStruct::markedEpisodes.append(QStringLiteral("https://example.com/%1.%2.mp3").arg(generation).arg(i));
    }
    GlobalStruct::extraDetails = {QString::number(generation)};
    GlobalStruct::currentEpisode = {episode(generation, 0)};
    GlobalStruct::currentEpisodeTime = float(generation) + 0.5f;
}

// The member of the file as text, to compare it with a generation's.
inline QByteArray memberText(LibraryFile file)
{
    switch (file) {
    case LibraryFile::BookmarkedPodcasts:
        return Json::write(Podcast::toJsonArray(GlobalStruct::bookmarkedPodcasts)).value_or(QByteArray());
    case LibraryFile::QueuedEpisodes:
        return Json::write(Episode::toJsonArray(GlobalStruct::queuedEpisodes)).value_or(QByteArray());
    case LibraryFile::MarkedEpisodes:
        return GlobalStruct::markedEpisodes.join(u'\n').toUtf8();
    case LibraryFile::ExtraDetails:
        return GlobalStruct::extraDetails.join(u'\n').toUtf8();
    case LibraryFile::CurrentEpisode:
        return Json::write(Episode::toJsonArray(GlobalStruct::currentEpisode)).value_or(QByteArray());
    case LibraryFile::CurrentEpisodeTime:
        return QByteArray::number(double(GlobalStruct::currentEpisodeTime));
    }
    return {};
}

// The generation the file holds, read through the program's own reader; nullopt when it does
// not read or is not exactly one generation's content.
inline std::optional<int> generationInFile(LibraryFile file)
{
    if (!LibraryFiles::read(file)) {
        return std::nullopt;
    }
    const QByteArray found = memberText(file);
    int generation = -1;
    switch (file) {
    case LibraryFile::BookmarkedPodcasts:
        generation = GlobalStruct::bookmarkedPodcasts.isEmpty() ? -1 : int(GlobalStruct::bookmarkedPodcasts[0]->trackCount.value_or(-1));
        break;
    case LibraryFile::QueuedEpisodes:
        generation = GlobalStruct::queuedEpisodes.isEmpty() ? -1 : int(GlobalStruct::queuedEpisodes[0]->pubDate / 1000);
        break;
    case LibraryFile::MarkedEpisodes:
        generation = GlobalStruct::markedEpisodes.value(0).section(u'/', -1).section(u'.', 0, 0).toInt();
        break;
    case LibraryFile::ExtraDetails:
        generation = GlobalStruct::extraDetails.value(0, QStringLiteral("-1")).toInt();
        break;
    case LibraryFile::CurrentEpisode:
        generation = GlobalStruct::currentEpisode.isEmpty() ? -1 : int(GlobalStruct::currentEpisode[0]->pubDate / 1000);
        break;
    case LibraryFile::CurrentEpisodeTime:
        generation = int(GlobalStruct::currentEpisodeTime);
        break;
    }
    if (generation < 0) {
        return std::nullopt;
    }
    fill(generation);
    return memberText(file) == found ? std::optional<int>(generation) : std::nullopt;
}

} // namespace LibraryGenerations
