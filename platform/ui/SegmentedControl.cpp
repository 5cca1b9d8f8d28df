/*
 * Splits its bounds into equal segments, one per title, paints a pill behind the selected one and
 * the titles centred on top. `segmentRect` is the single geometry that painting and hit testing
 * share. The selection is -1 for none and is reset when it falls out of range. Only a left-button
 * release on another segment changes it and emits `valueChanged`.
 */
#include "platform/ui/SegmentedControl.h"

#include "platform/ui/Colors.h"
#include "platform/ui/Fonts.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

SegmentedControl::SegmentedControl(const QStringList& titles, QWidget* parent)
    : View(parent)
    , m_titles(titles)
    , m_font(Fonts::system(13, FontWeight::Medium))
{
    setBackgroundColor(Colors::label().withAlphaComponent(0.08));
    setCornerRadius(8);
}

void SegmentedControl::setTitles(const QStringList& titles)
{
    m_titles = titles;
    // Titles that shrink drop a selection past their end; for example, a selected index of 3 with
    // two new titles becomes -1, and no signal is emitted.
    if (m_selected >= numberOfSegments()) {
        m_selected = -1;
    }
    updateGeometry();
    update();
}

void SegmentedControl::setSelectedSegmentIndex(int index)
{
    // Negative or too-large indices mean none is selected.
    m_selected = index >= 0 && index < numberOfSegments() ? index : -1;
    update();
}

void SegmentedControl::setSelectedSegmentTintColor(const Color& color)
{
    m_selectedTint = color;
    update();
}

void SegmentedControl::setFont(const QFont& font)
{
    m_font = font;
    updateGeometry();
    update();
}

QRectF SegmentedControl::segmentRect(int index) const
{
    const QRectF b = bounds();
    // Segments are equal slices, and with no titles the width is 0 rather than a division by zero;
    // for example, at 300 wide with 3 segments, segment 1 spans 100 to 200.
    const double width = numberOfSegments() > 0 ? b.width() / numberOfSegments() : 0.0;
    return {b.left() + width * index, b.top(), width, b.height()};
}

QSize SegmentedControl::sizeHint() const
{
    const QFontMetricsF metrics(m_font);
    double widest = 0.0;
    for (const QString& title : m_titles) {
        widest = std::max(widest, metrics.horizontalAdvance(title));
    }
    // Every segment is as wide as the widest title plus 24; for example, a widest title of 50 with
    // 3 segments gives ceil(74 × 3) = 222 by 32.
    return QSize(int(std::ceil((widest + 24.0) * numberOfSegments())), 32);
}

int SegmentedControl::segmentAt(const QPointF& point) const
{
    for (int i = 0; i < numberOfSegments(); ++i) {
        if (segmentRect(i).contains(point)) {
            return i;
        }
    }
    return -1;
}

void SegmentedControl::paintContent(QPainter& painter, const QRectF&)
{
    if (m_selected >= 0) {
        const QRectF pill = segmentRect(m_selected).adjusted(2, 2, -2, -2);
        painter.setPen(Qt::NoPen);
        painter.setBrush((m_selectedTint ? *m_selectedTint : Colors::tertiarySystemBackground()).resolved());
        painter.drawRoundedRect(pill, 6, 6);
    }
    painter.setFont(m_font);
    painter.setPen(Colors::label().resolved());
    for (int i = 0; i < numberOfSegments(); ++i) {
        painter.drawText(segmentRect(i), Qt::AlignCenter, m_titles[i]);
    }
}

void SegmentedControl::mousePressEvent(QMouseEvent* event)
{
    // Accepting the left-button press makes the release come back to this control; other buttons
    // pass on.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void SegmentedControl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // The point is shifted back by the touch outset on both axes before the hit test; a release
    // outside every segment, or on the selected one, changes nothing.
    const int index = segmentAt(event->position() - QPointF(Views::touchOutset(this), Views::touchOutset(this)));
    if (index >= 0 && index != m_selected) {
        m_selected = index;
        update();
        emit valueChanged(index);
    }
}
