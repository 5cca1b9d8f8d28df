// Time per frame for scrolling the Library of 1,000 subscriptions from top to bottom on the
// offscreen platform while their artwork (600 x 600 JPEG, served by the local HTTP server with
// a little latency) arrives. Each frame handles what has arrived, moves the content by 120
// points, lays the list out and paints it; frames are paced at 60 per second. --quick scrolls
// a Library of 200.
#include "Model/GlobalStruct.h"
#include "Player/ViewController.h"
#include "platform/net/ImageLoader.h"
#include "platform/ui/ImageView.h"
#include "Cells/ShowCell.h"
#include "support/HttpTestServer.h"

#include "BenchSupport.h"
#include "ShownMainScreen.h"

#include <QBuffer>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int frameBudgetMs = 16;

QByteArray artworkJpeg(int n)
{
    QImage image(600, 600, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 600, 600);
    gradient.setColorAt(0, QColor::fromHsv((n * 37) % 360, 150, 200));
    gradient.setColorAt(1, QColor::fromHsv((n * 37 + 60) % 360, 200, 90));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::white);
    painter.setFont(QFont(QStringLiteral("Sans"), 120));
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(n));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

int cellsWithArtwork(const TableView& table)
{
    int count = 0;
    for (TableViewCell* cell : table.visibleCells()) {
        auto* show = qobject_cast<ShowCell*>(cell);
        count += show && !show->podcastImageView->image().isNull() ? 1 : 0;
    }
    return count;
}

} // namespace

int main(int argc, char** argv)
{
    const int subscriptions = BenchSupport::quickForm(argc, argv) ? 200 : 1000;
    BenchSupport::Application app(argc, argv); // a cold artwork cache, and no user files touched

    QList<QByteArray> pictures;
    for (int n = 0; n < 16; ++n) {
        pictures.append(artworkJpeg(n));
    }
    HttpTestServer server;
    server.setHandler([&pictures](const HttpTestServer::Request& request) -> std::optional<HttpTestServer::Response> {
        if (!request.path.startsWith(QStringLiteral("/art/"))) {
            return std::nullopt;
        }
        HttpTestServer::Response response;
        response.body = pictures.at(request.path.mid(5).section(u'.', 0, 0).toInt() % pictures.size());
        response.contentType = "image/jpeg";
        response.delayMs = 40;
        return response;
    });
    qputenv("VELLORAPH_DIRECTORY_URL", server.url(QString()).toString().toUtf8());

    for (int i = 0; i < subscriptions; ++i) {
        const QString title = QStringLiteral("Podcast %1 with a title of ordinary length").arg(i, 4, 10, QLatin1Char('0'));
        GlobalStruct::bookmarkedPodcasts.append(std::make_shared<Podcast>(
            title, QStringLiteral("Artist %1").arg(i), server.url(QStringLiteral("/art/%1.jpg").arg(i)).toString(), 10,
            std::nullopt, std::nullopt, std::nullopt));
    }
    const std::unique_ptr<ViewController> shown = BenchSupport::shownMainScreen();
    ViewController& screen = *shown;
    screen.reloadTablesLibrary();
    QCoreApplication::processEvents();
    TableView& table = *screen.tableView;

    const std::vector<double> frames = BenchSupport::scrollFramesToEnd(table, frameBudgetMs);
    // Artwork of the last screen has arrived some frames later.
    BenchSupport::waitFor([&] { return cellsWithArtwork(table) == table.visibleCells().size(); }, 10000);

    std::vector<double> sorted = frames;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    const double p95 = sorted[size_t(double(sorted.size()) * 0.95)];
    std::printf("frames: %zu, rows: %d, cells made: %d, artwork requests: %lld\n", frames.size(),
                table.numberOfRows(2), table.cellCount(), (long long)server.requests().size());
    std::printf("last screen with artwork: %d of %lld cells\n", cellsWithArtwork(table),
                (long long)table.visibleCells().size());
    std::printf("p95 frame: %.3f ms, worst: %.3f ms\n", p95, sorted.back());
    std::printf("figure: library_scroll_frame_ms %.3f ms\n", median);
    return 0;
}
