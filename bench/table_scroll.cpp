// Time per frame for scrolling a 10,000-row table of self-sizing list rows (artwork, title,
// two-line subtitle) from top to bottom on the offscreen platform: each frame moves the
// content by 120 points, lays the table out and paints it. --quick scrolls 1,000 rows.
#include "platform/ui/Colors.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using BenchSupport::RowCell;

class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    explicit Rows(int count)
        : m_count(count)
    {
    }
    int numberOfRows(TableView&, int) override { return m_count; }
    TableViewCell* cellForRow(TableView& table, const IndexPath& indexPath) override
    {
        // The static_cast holds only because main registers RowCell under the same "ShowCell"
        // identifier; a different class registered there would make this cast invalid.
        auto* cell = static_cast<RowCell*>(table.dequeueReusableCell(QStringLiteral("ShowCell"), indexPath));
        cell->title->setText(QStringLiteral("Episode %1 of a podcast with a fairly long title").arg(indexPath.row));
        cell->subtitle->setText(QStringLiteral("A description of the episode that runs over more than two lines "
                                               "in a row of this width, so it ends with an ellipsis."));
        cell->artwork->setImage(Image::systemSymbol(QStringLiteral("music.note.list"), {30, SymbolWeight::Regular}));
        return cell;
    }

private:
    int m_count;
};

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is built, because the platform plugin is picked when the application
    // is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Rows rows(BenchSupport::quickForm(argc, argv) ? 1000 : 10000);
    TableView table;
    table.registerClass<RowCell>(QStringLiteral("ShowCell"));
    table.setDataSource(&rows);
    table.setDelegate(&rows);
    table.setShowsVerticalScrollIndicator(false);
    table.setBackgroundColor(Colors::background());
    table.resize(420, 800);
    table.show();
    table.reloadData();
    // Handles the pending layout and first paint before timing starts, so the scroll bar's maximum
    // already reflects the laid-out content height.
    QApplication::processEvents();

    std::vector<double> frames;
    QElapsedTimer timer;
    int y = 0;
    // Runs until the value reaches the maximum; the last step may overshoot and be clamped. With a
    // maximum of 1000 the values are 120 to 1080, so 9 frames are recorded.
    while (y < table.verticalScrollBar()->maximum()) {
        y += 120;
        timer.start();
        table.verticalScrollBar()->setValue(y);
        // repaint paints synchronously, so the timed span covers the scroll, layout and paint
        // rather than just scheduling an update.
        table.viewport()->repaint();
        frames.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    // Sorting lets back() be the worst frame and gives the percentile index below; the mean is
    // unaffected.
    std::sort(frames.begin(), frames.end());
    double total = 0.0;
    for (double f : frames) {
        total += f;
    }
    const double mean = total / double(frames.size());
    // Truncates the index: with 100 frames it is 95, the 96th smallest.
    const double p95 = frames[size_t(double(frames.size()) * 0.95)];
    std::printf("frames: %zu, cells made: %d, content height: %.0f\n", frames.size(), table.cellCount(),
                table.contentHeight());
    std::printf("p95 frame: %.3f ms, worst: %.3f ms\n", p95, frames.back());
    std::printf("figure: table_scroll_frame_ms %.3f ms\n", mean);
    return 0;
}
