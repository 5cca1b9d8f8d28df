/*
 * Replaces a scroll area's vertical bar with one that paints only a thin rounded handle, while
 * QScrollBar's own code still handles scrolling, paging and dragging.
 */
#include "platform/ui/ScrollIndicator.h"

#include "platform/ui/Colors.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QStyleOptionSlider>

ScrollIndicator::ScrollIndicator(QWidget* parent)
    : QScrollBar(Qt::Vertical, parent)
{
    // The bar paints only its handle, so what lies behind it must be drawn first.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

ScrollIndicator* ScrollIndicator::install(QAbstractScrollArea& area)
{
    auto* indicator = new ScrollIndicator;
    indicator->setSingleStep(area.verticalScrollBar()->singleStep());
    // The area takes ownership of the indicator.
    area.setVerticalScrollBar(indicator);
    return indicator;
}

void ScrollIndicator::paintEvent(QPaintEvent*)
{
    // With an empty range there is nothing to scroll, so nothing is drawn.
    if (maximum() <= minimum()) {
        return;
    }
    // The handle stands where the style's hit test expects it, so dragging it feels right.
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRectF slider = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    const double width = 5;
    // The handle is 5 wide, centred, and inset 2 at the top and bottom; for example, a 40-tall
    // slider gives a 36-tall handle, and sliders under 4 give height 0.
    const QRectF handle(slider.center().x() - width / 2, slider.top() + 2, width, std::max(0.0, slider.height() - 4));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Colors::label().withAlphaComponent(isSliderDown() ? 0.5 : 0.3).resolved());
    painter.drawRoundedRect(handle, width / 2, width / 2);
}
