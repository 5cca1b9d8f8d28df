#pragma once
// Episode downloads for the whole program (the timeline's automatic downloads, the podcast
// page's rows). A download streams the episode's stream address into a file beside the
// downloaded copies (DownloadPaths) and puts it in place as the episode's copy only when the
// whole body arrived, not empty, with a 2xx final status, and is audio the player reads; any
// other end prints "err" and the reason, keeps no file and leaves an earlier copy as it was.
// At most 2 downloads run at a time from one host and 4 in all; the rest wait.
// GUI thread only; lives as long as the program.
#include "Model/Episode.h"
#include "platform/net/TransferQueue.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>

class DownloadService {
public:
    // Runs on the GUI thread when the download has ended; `written` tells whether the copy is in place.
    using Completion = std::function<void(bool written)>;

    static DownloadService& shared();

    // Downloads the episode to its downloaded copy, also when one exists already (it is
    // replaced only by a complete answer). A request for an episode of the same title and
    // address as one being downloaded joins that download. Returns false, prints why and
    // starts nothing (the completion never runs) when the title gives no download path or the
    // stream address is not a web address.
    bool download(const Episode& episode, Completion completion = {});

    // Whether a download of the episode's stream address was refused in this run because its
    // answer was not audio (and none of that address was kept since): the automatic downloads
    // do not ask for it again at every activation. The memory lasts until the program quits.
    bool wasRefusedAsNotAudio(const Episode& episode) const;

    // Removes, on a worker thread, the files that downloads of earlier runs were received at and
    // never put in place (the program ended between a transfer's end and the move), leaving
    // those of the downloads under way. Downloads asked for meanwhile start once it is done, so
    // that none can lose its file. For the start of the program.
    void removeLeftovers();

private:
    DownloadService() = default;
    void start(const QUrl& url, const QString& receivingPath, const QString& title, const QString& streamUrl);
    void finish(const QString& receivingPath, bool written);

    int m_leftoverRemovals = 0; // under way
    QList<std::function<void()>> m_startsAfterLeftovers; // downloads asked for meanwhile
    TransferQueue m_transfers{2, 4};
    QHash<QString, QList<Completion>> m_waitingFor; // the completions of each download, by its receiving path
    QSet<QString> m_notAudio;                        // stream addresses whose answer was not audio
};
