#include "Services/DownloadService.h"

#include "Services/DownloadPaths.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/FileStorage.h"
#include "platform/foundation/MainQueue.h"
#include "platform/net/HttpClient.h"
#include "platform/net/UrlText.h"

DownloadService& DownloadService::shared()
{
    static DownloadService service;
    return service;
}

bool DownloadService::download(const Episode& episode, Completion completion)
{
    Q_ASSERT(MainQueue::isMainThread());
    const std::optional<QString> relativePath = DownloadPaths::relativePath(episode.title);
    const std::optional<QString> filePath = relativePath ? FileStorage::absolutePath(*relativePath) : std::nullopt;
    const std::optional<QUrl> url = urlFromString(episode.streamUrl);
    // Feeds are outside input: an enclosure must not copy a local file or reach another protocol.
    if (!filePath || !url || (url->scheme() != u"http" && url->scheme() != u"https")) {
        return false;
    }
    const auto running = m_waitingFor.find(*filePath);
    if (running != m_waitingFor.end()) {
        running->append(std::move(completion));
        return true;
    }
    m_waitingFor.insert(*filePath, {std::move(completion)});
    m_transfers.enqueue(*url, [this, url = *url, filePath = *filePath](const TransferQueue::Finished& finished) {
        HttpClient::transfers().download(url, filePath, [this, url, filePath, finished](const HttpClient::DownloadResult& result) {
            if (!result.succeeded()) {
                Console::print(QStringLiteral("err"));
                Console::print(QStringLiteral("download of %1 failed: %2").arg(url.toDisplayString(), result.error));
            }
            MainQueue::async([this, filePath, finished, written = result.succeeded()] {
                // Callers hear of the end before the slot goes to the next waiting download.
                finish(filePath, written);
                finished();
            });
        });
    });
    return true;
}

void DownloadService::finish(const QString& filePath, bool written)
{
    for (const Completion& completion : m_waitingFor.take(filePath)) {
        if (completion) {
            completion(written);
        }
    }
}
