#include "Services/DownloadService.h"

#include "Services/DownloadPaths.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/MainQueue.h"
#include "platform/media/AudioSignature.h"
#include "platform/net/HttpClient.h"
#include "platform/net/UrlText.h"

#include <QDir>
#include <QFile>
#include <QThreadPool>
#include <algorithm>
#include <utility>

namespace {

const QString notAudio = QStringLiteral("the answer is not audio");

// Puts a received file in place as the episode's copy when its bytes are audio, and otherwise
// removes it: a playlist must never lie among the copies the player opens. The reason it was
// not kept, or an empty text.
QString keep(const QString& receivedPath, const QString& title, const QString& streamUrl)
{
    QString error;
    if (!AudioSignature::isAudio(receivedPath)) {
        error = notAudio;
    } else if (DownloadPaths::putInPlace(receivedPath, title, streamUrl, &error)) {
        return {};
    }
    QFile::remove(receivedPath);
    return error;
}

} // namespace

DownloadService& DownloadService::shared()
{
    static DownloadService service;
    return service;
}

bool DownloadService::download(const Episode& episode, Completion completion)
{
    Q_ASSERT(MainQueue::isMainThread());
    const std::optional<QString> receivingPath = DownloadPaths::receivingPath(episode);
    const std::optional<QUrl> url = urlFromString(episode.streamUrl);
    if (!receivingPath) {
        Console::print(QStringLiteral("download of \"%1\" refused: the title names no file")
                           .arg(DownloadPaths::controlsReplaced(episode.title)));
        return false;
    }
    // Feeds are outside input: an enclosure must not copy a local file or reach another protocol.
    if (!url || (url->scheme() != u"http" && url->scheme() != u"https")) {
        Console::print(QStringLiteral("download of \"%1\" refused: \"%2\" is not a web address")
                           .arg(DownloadPaths::controlsReplaced(episode.title), DownloadPaths::controlsReplaced(episode.streamUrl)));
        return false;
    }
    const auto running = m_waitingFor.find(*receivingPath);
    if (running != m_waitingFor.end()) {
        running->append(std::move(completion));
        return true;
    }
    m_waitingFor.insert(*receivingPath, {std::move(completion)});
    if (m_leftoverRemovals > 0) {
        m_startsAfterLeftovers.append(
            [this, url = *url, receivingPath = *receivingPath, title = episode.title, streamUrl = episode.streamUrl] {
                start(url, receivingPath, title, streamUrl);
            });
    } else {
        start(*url, *receivingPath, episode.title, episode.streamUrl);
    }
    return true;
}

void DownloadService::start(const QUrl& url, const QString& receivingPath, const QString& title, const QString& streamUrl)
{
    m_transfers.enqueue(url, [this, url, receivingPath, title, streamUrl](const TransferQueue::Finished& finished) {
        HttpClient::transfers().download(url, receivingPath, [=, this](const HttpClient::DownloadResult& result) {
            const QString error = result.succeeded() ? keep(receivingPath, title, streamUrl) : result.error;
            // The download ends in one step on the GUI thread: its lines, the memory of a refusal
            // and its completions together. A download asked for once its failure is printed is
            // a new one, never one that joins the download that has just failed.
            MainQueue::async([this, url, receivingPath, streamUrl, finished, error] {
                if (!error.isEmpty()) {
                    Console::print(QStringLiteral("err"));
                    Console::print(QStringLiteral("download of %1 failed: %2").arg(url.toDisplayString(), error));
                }
                // A refusal stands for the run, until a download of the address is kept.
                if (error == notAudio) {
                    m_notAudio.insert(streamUrl);
                } else if (error.isEmpty()) {
                    m_notAudio.remove(streamUrl);
                }
                // Callers hear of the end before the slot goes to the next waiting download.
                finish(receivingPath, error.isEmpty());
                finished();
            });
        });
    });
}

void DownloadService::removeLeftovers()
{
    Q_ASSERT(MainQueue::isMainThread());
    const QString folder = DownloadPaths::folderPath();
    const QStringList underWay = m_waitingFor.keys();
    ++m_leftoverRemovals;
    QThreadPool::globalInstance()->start([this, folder, underWay] {
        const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QString& name : names) {
            const QString path = folder + name;
            // A receiving file, or the temporary file it is written through, of a download under way.
            const bool isUnderWay = std::any_of(underWay.begin(), underWay.end(), [&](const QString& receiving) {
                return path.startsWith(receiving);
            });
            if (DownloadPaths::isReceivingName(name) && !isUnderWay) {
                QFile::remove(path);
            }
        }
        MainQueue::async([this] {
            if (--m_leftoverRemovals > 0) {
                return;
            }
            for (const std::function<void()>& held : std::exchange(m_startsAfterLeftovers, {})) {
                held();
            }
        });
    });
}

void DownloadService::finish(const QString& receivingPath, bool written)
{
    for (const Completion& completion : m_waitingFor.take(receivingPath)) {
        if (completion) {
            completion(written);
        }
    }
}

bool DownloadService::wasRefusedAsNotAudio(const Episode& episode) const
{
    return m_notAudio.contains(episode.streamUrl);
}
