#pragma once
// The main screen loaded over a fake audio player, for tests of the player features. The
// directory address points at a closed local port, so the top-chart request of the load fails
// at once instead of leaving the machine.
#include "Model/Episode.h"
#include "Model/GlobalStruct.h"
#include "Player/ViewController.h"
#include "Services/LibraryFiles.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/FileStorage.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/NowPlayingInfoCenter.h"
#include "platform/ui/Colors.h"
#include "support/FakeAudioPlayer.h"
#include "support/HttpTestServer.h"

#include <QDir>
#include <QFile>
#include <QTimer>
#include <limits>
#include <memory>

namespace MainScreen {

inline QStringList texts(std::initializer_list<const char*> latin1)
{
    QStringList list;
    for (const char* text : latin1) {
        list.append(QString::fromLatin1(text));
    }
    return list;
}

inline EpisodePtr episode(const QString& title, const QString& streamUrl, const QString& author = QStringLiteral("Host"))
{
    return std::make_shared<Episode>(title, 0.0, QString(), author, std::nullopt, streamUrl, std::nullopt);
}

// Writes "currentEp.json" and "currentEpTime.json" as a previous run would have left them.
inline void storeCurrentEpisode(const EpisodePtr& current, float seconds)
{
    FileStorage::save(LibraryFiles::currentEpisodeName, Episode::toJsonArray({current}));
    GlobalStruct::currentEpisodeTime = seconds;
    LibraryFiles::save(LibraryFile::CurrentEpisodeTime, LibraryFiles::Mirror::Skip);
    GlobalStruct::currentEpisodeTime = 0;
}

inline QByteArray documentsFile(const QString& name)
{
    QFile file(AppPaths::documentsDir() + u'/' + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The position in "currentEpTime.json"; NaN without one.
inline double savedPosition()
{
    bool ok = false;
    const double seconds = documentsFile(LibraryFiles::currentEpisodeTimeName).trimmed().toDouble(&ok);
    return ok ? seconds : std::numeric_limits<double>::quiet_NaN();
}

// Creates an empty downloaded copy at the given relative path of the documents folder.
inline QString createDownload(const QString& relativePath, const QByteArray& bytes = QByteArray())
{
    const QString path = AppPaths::documentsDir() + u'/' + relativePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// The tick timers that are running (stopped ones may wait for deletion).
inline int runningTickTimers(const ViewController& screen)
{
    int running = 0;
    for (const QTimer* timer : screen.findChildren<QTimer*>(Qt::FindDirectChildrenOnly)) {
        running += timer->isActive() && timer->interval() == 1000 && timer != screen.sleepTimer ? 1 : 0;
    }
    return running;
}

// A loaded main screen that owns its fake player.
struct Screen {
    explicit Screen(AudioPlayer* player = nullptr)
    {
        qputenv("VELLORAPH_DIRECTORY_URL", HttpTestServer::refusedUrl(QString()).toString().toUtf8());
        fake = player ? nullptr : new FakeAudioPlayer;
        controller = std::make_unique<ViewController>(player ? player : fake);
        controller->view();
        if (fake) {
            fake->media.rateChanges.clear(); // the load sets the stored speed
        }
    }

    ViewController* operator->() const { return controller.get(); }

    FakeAudioPlayer* fake;
    std::unique_ptr<ViewController> controller;
};

} // namespace MainScreen
