#pragma once
// Pieces the measurement programs share: waiting on the event loop, and the sample list row
// (artwork, title, two-line subtitle) that the table benchmarks scroll and draw.
#include "platform/ui/Colors.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <functional>

namespace BenchSupport {

// Runs the event loop until the condition holds; false when the time ran out first.
inline bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

class RowCell : public TableViewCell {
public:
    explicit RowCell(const QString& id)
        : TableViewCell(id)
    {
        artwork->setFixedSize(50, 50);
        artwork->setCornerRadius(2);
        artwork->setMasksToBounds(true);
        artwork->setContentMode(ContentMode::AspectFit);
        title->setNumberOfLines(0);
        title->setFont(Fonts::preferred(TextStyle::Title3));
        subtitle->setNumberOfLines(2);
        subtitle->setTextColor(Colors::secondaryLabel());
        auto* layout = new QGridLayout(contentView());
        layout->setContentsMargins(20, 10, 20, 10);
        layout->setHorizontalSpacing(10);
        layout->setVerticalSpacing(5);
        layout->addWidget(artwork, 0, 0, 2, 1, Qt::AlignTop);
        layout->addWidget(title, 0, 1);
        layout->addWidget(subtitle, 1, 1);
        setBackgroundColor(Colors::background());
    }
    ImageView* artwork = new ImageView;
    Label* title = new Label;
    Label* subtitle = new Label;
};

} // namespace BenchSupport
