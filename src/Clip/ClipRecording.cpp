// The share-clip screen's preview and clip run. The preview plays the chosen stretch with the
// screen's own player and stops at its end. A clip run records the turntable picture for the
// clip's length, then fetches the episode's audio into a file of the run, joins the two on a
// worker thread and hands the clip to the share sheet. One run at a time; whatever way it
// ends, the spinner goes and the run's files (the recording, the fetched audio) with it.
#include "Clip/ShareClipViewController.h"

#include "Model/GlobalStruct.h"
#include "Other/SmallControls.h"
#include "Services/DownloadPaths.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/FileStorage.h"
#include "platform/foundation/MainQueue.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/ViewRecorder.h"
#include "platform/net/HttpClient.h"
#include "platform/system/ShareSheet.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Haptics.h"
#include "platform/ui/Label.h"
#include "platform/ui/SmallViews.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>
#include <atomic>

// One clip run: its folder for the recording and the fetched audio (removed with it), and the
// stretch as it was when the record button was pressed.
struct ShareClipViewController::Run {
    QTemporaryDir folder{AppPaths::tempDir() + QStringLiteral("/velloraph-clip-XXXXXX")};
    std::atomic_bool cancelled{false};
    int seconds = 15;
    float startTime = 0;
};

void ShareClipViewController::setPlayButtonSymbol(const char* name)
{
    playButton->setImage(Image::systemSymbol(QString::fromLatin1(name), {34, SymbolWeight::Regular})
                             .tinted(Colors::label().withAlphaComponent(0.75)));
}

void ShareClipViewController::playTap()
{
    Haptics::impact();
    if (isPlaying) {
        isPlaying = false;
        setPlayButtonSymbol("play.fill");
        player->wrapper().pause();
        // A later preview counts its own length; this count must not stop it early.
        timer2->stop();
        return;
    }
    isPlaying = true;
    setPlayButtonSymbol("pause.fill");
    player->wrapper().play();
    m_previewTicks = 0;
    timer2->start(tickMilliseconds);
}

void ShareClipViewController::backTap()
{
    Haptics::selection();
    if (isPlaying) {
        player->seek(currentStartTime);
        player->wrapper().play();
    }
}

void ShareClipViewController::previewTimerFired()
{
    if (++m_previewTicks >= offsetTime) {
        endPreview();
    }
}

// The stretch is over: the player waits at its start, ready for the next preview.
void ShareClipViewController::endPreview()
{
    timer2->stop();
    player->wrapper().pause();
    player->seek(currentStartTime);
    isPlaying = false;
    setPlayButtonSymbol("play.fill");
}

void ShareClipViewController::forwardTap()
{
    if (m_run) {
        return; // one clip at a time
    }
    Haptics::selection();
    m_run = std::make_shared<Run>();
    m_run->seconds = offsetTime;
    m_run->startTime = currentStartTime;
    timeText->setText(formatTime(currentStartTime) + u'\n' + formatTime(float(offsetTime) + currentStartTime));
    showActivity();
    delete recorder; // a recorder records once
    recorder = new ViewRecorder(m_run->folder.path(), this);
    if (!m_run->folder.isValid() ||
        !recorder->startRecording(containerView, [this](const std::optional<QString>& movie) { recordingFinished(movie); })) {
        Console::print(QStringLiteral("err"));
        endRun();
        return;
    }
    m_recordingTicks = 0;
    timer->start(tickMilliseconds);
}

void ShareClipViewController::recordingTimerFired()
{
    if (!m_run || ++m_recordingTicks >= m_run->seconds) {
        timer->stop();
        if (recorder) {
            recorder->stopRecording();
        }
    }
}

void ShareClipViewController::recordingFinished(const std::optional<QString>& movie)
{
    if (!movie) {
        endRun(); // the recorder said why
        return;
    }
    fetchEpisodeAudio(*movie);
}

void ShareClipViewController::fetchEpisodeAudio(const QString& movie)
{
    if (!m_run) {
        return;
    }
    const EpisodePtr episode = GlobalStruct::currentEpisode.isEmpty() ? nullptr : GlobalStruct::currentEpisode.first();
    const QUrl address = episode ? QUrl(episode->streamUrl, QUrl::StrictMode) : QUrl();
    const QString scheme = address.scheme();
    if (!address.isValid() || (scheme != u"http" && scheme != u"https") || address.host().isEmpty()) {
        Console::print(QStringLiteral("err"));
        endRun();
        return;
    }
    const std::optional<QString> sideCopy = DownloadPaths::relativePath(episode->title, DownloadPaths::m4aExtension);
    const QString audioFile = m_run->folder.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".mp3"));
    // Streamed into the file on the transfer thread: an episode is never held in memory whole.
    HttpClient::transfers().download(address, audioFile, [guard = QPointer(this), run = m_run, audioFile, sideCopy, movie](
                                                             const HttpClient::DownloadResult& result) {
        MainQueue::async([guard, run, audioFile, sideCopy, movie, succeeded = result.succeeded()] {
            if (!guard || guard->m_run != run) {
                return;
            }
            if (!succeeded) {
                Console::print(QStringLiteral("err"));
                guard->endRun();
                return;
            }
            guard->episodeAudioFetched(audioFile, sideCopy, movie);
        });
    });
}

void ShareClipViewController::episodeAudioFetched(const QString& audioFile, const std::optional<QString>& sideCopyPath,
                                                  const QString& movie)
{
    if (!m_run) {
        return;
    }
    const ClipExporter::Request request{movie, qint64(m_run->seconds) * ViewRecorder::framesPerSecond, audioFile,
                                        audioStartTenths(m_run->startTime), clipPath()};
    QThreadPool::globalInstance()->start([guard = QPointer(this), run = m_run, request, sideCopyPath] {
        const ClipExporter::Result result = ClipExporter::exportNow(request, [run] { return run->cancelled.load(); });
        // The side copy among the downloads is made once the export has shown the bytes to be
        // audio: the player takes such a copy for the episode. Without it the clip is made all
        // the same.
        if (result.status == ClipExporter::Status::Completed) {
            const std::optional<QString> sideCopy = sideCopyPath ? FileStorage::absolutePath(*sideCopyPath) : std::nullopt;
            if (!sideCopy || !FileStorage::copyFileAtomically(request.audioPath, *sideCopy)) {
                Console::print(QStringLiteral("err"));
            }
        }
        MainQueue::async([guard, run, result] {
            if (guard && guard->m_run == run) {
                guard->exportFinished(result);
            }
        });
    });
}

void ShareClipViewController::exportFinished(const ClipExporter::Result& result)
{
    switch (result.status) {
    case ClipExporter::Status::Completed:
        Console::print(QStringLiteral("success"));
        break;
    case ClipExporter::Status::Failed:
        Console::print(QStringLiteral("failed ") + result.error);
        break;
    case ClipExporter::Status::Cancelled:
        Console::print(QStringLiteral("cancelled ") + result.error);
        break;
    }
    endRun();
    if (result.status == ClipExporter::Status::Completed) {
        shareClip();
    }
}

void ShareClipViewController::shareClip()
{
    hideActivity();
    if (presentedViewController()) {
        dismiss(false); // a picker still open gives way to the share sheet
    }
    auto* sheet = new ShareSheet({QUrl::fromLocalFile(clipPath())}, this);
    QWidget* anchor = tableView->cellForRow({0, 0});
    if (!anchor) {
        anchor = forwardButton;
    }
    sheet->setSourceView(anchor, Views::bounds(anchor));
    present(sheet, true);
}

void ShareClipViewController::showActivity()
{
    activityView->show();
    activityView->raise();
    activityView->startAnimating();
}

void ShareClipViewController::hideActivity()
{
    activityView->stopAnimating();
    activityView->hide();
}

void ShareClipViewController::cancelRun()
{
    if (m_run) {
        m_run->cancelled = true;
        m_run.reset();
    }
}

void ShareClipViewController::endRun()
{
    cancelRun();
    timer->stop();
    if (recorder) {
        recorder->deleteLater(); // this may run inside its completion
        recorder = nullptr;
    }
    hideActivity();
}
