/*
 * Keeps two values: m_value, the clamped value that value() reports, and m_shownValue, where the
 * thumb is drawn, which setValue moves toward m_value through Animation. thumbRect and valueAt map
 * between value and x over the thumb's travel, the bounds' width minus the thumb's width. The
 * mouse handlers drag through track, which sets the value and emits valueChanged on every change
 * when continuous, or once on release otherwise. Painting draws the minimum track up to the
 * thumb's centre, the maximum track after it, then the thumb, each from an image or a default
 * shape.
 */
#include "platform/ui/FloatSlider.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Colors.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

FloatSlider::FloatSlider(QWidget* parent)
    : View(parent)
{
}

namespace {

// The key under which the shown value is passed to Animation::changeValue.
constexpr int kValueProperty = 0x534c; // an animated property of its own

} // namespace

double FloatSlider::clamped(double value) const
{
    // A value that is not a number puts the thumb at the start.
    return std::isnan(value) ? m_minimum : std::clamp(value, m_minimum, std::max(m_minimum, m_maximum));
}

void FloatSlider::setValue(double value, bool animated)
{
    // The move starts where the thumb is drawn now, which during an earlier animation differs from
    // the old m_value.
    const double from = m_shownValue;
    m_value = clamped(value);
    Animation::changeValue(this, kValueProperty, from, m_value, animated, [](QWidget* widget, double shown) {
        auto* slider = static_cast<FloatSlider*>(widget);
        if (shown != slider->m_shownValue) { // the first step of a move shows where it starts
            // The old rectangle is taken before the shown value changes, so updateThumbSpan
            // repaints both the old and the new place.
            const QRectF before = slider->thumbRect();
            slider->m_shownValue = shown;
            slider->updateThumbSpan(before);
        }
    });
}

// Only the thumb and the track between its old and new place change when the value moves
// (a small part of a long slider, on every frame of an animated move).
void FloatSlider::updateThumbSpan(const QRectF& before)
{
    const double o = Views::touchOutset(this);
    // Bounds coordinates sit inside the touch outset, so the rectangle is shifted by it on both
    // axes into widget coordinates.
    update(before.united(thumbRect()).translated(o, o).toAlignedRect());
}

void FloatSlider::setMinimumValue(double minimum)
{
    m_minimum = minimum;
    // Raising the minimum past the maximum drags the maximum with it (and the other setter does
    // the reverse), so minimum never exceeds maximum; the shown value is left alone, and thumbRect
    // clamps its position.
    if (m_maximum < m_minimum) {
        m_maximum = m_minimum;
    }
    m_value = clamped(m_value);
    update();
}

void FloatSlider::setMaximumValue(double maximum)
{
    m_maximum = maximum;
    if (m_minimum > m_maximum) {
        m_minimum = m_maximum;
    }
    m_value = clamped(m_value);
    update();
}

void FloatSlider::setThumbImage(const Image& image, bool highlighted)
{
    // Index 1 holds the highlighted (dragging) image, index 0 the normal one.
    m_thumb[highlighted ? 1 : 0] = image;
    update();
}

void FloatSlider::setMinimumTrackImage(const Image& image, bool highlighted)
{
    m_minimumTrack[highlighted ? 1 : 0] = image;
    update();
}

void FloatSlider::setMaximumTrackImage(const Image& image)
{
    m_maximumTrack = image;
    update();
}

void FloatSlider::setMinimumTrackTintColor(const Color& color)
{
    m_minimumTrackTint = color;
    update();
}

QSizeF FloatSlider::thumbSize() const
{
    // While tracking, the highlighted thumb is used when set; no image at all gives a 28 by 28
    // thumb.
    const Image& image = m_tracking && !m_thumb[1].isNull() ? m_thumb[1] : m_thumb[0];
    return image.isNull() ? QSizeF(28, 28) : image.size();
}

QRectF FloatSlider::thumbRect() const
{
    const QRectF b = bounds();
    const QSizeF size = thumbSize();
    const double span = m_maximum - m_minimum;
    // Example: 0 to 10, shown 2.5, width 228, thumb 28: travel 200, fraction 0.25, centre x 14 +
    // 50 = 64. A zero span puts the thumb at the start.
    const double fraction = span > 0.0 ? std::clamp((m_shownValue - m_minimum) / span, 0.0, 1.0) : 0.0;
    const double travel = std::max(0.0, b.width() - size.width());
    QRectF rect(QPointF(), size);
    rect.moveCenter(QPointF(size.width() / 2.0 + travel * fraction, b.center().y()));
    return rect;
}

double FloatSlider::valueAt(double x) const
{
    const QSizeF size = thumbSize();
    // The inverse of thumbRect: x 64 gives (64 - 14) / 200 = 0.25, so 2.5. A travel of at least 1
    // avoids dividing by zero when the slider is no wider than its thumb.
    const double travel = std::max(1.0, bounds().width() - size.width());
    const double fraction = std::clamp((x - size.width() / 2.0) / travel, 0.0, 1.0);
    return m_minimum + (m_maximum - m_minimum) * fraction;
}

void FloatSlider::paintContent(QPainter& painter, const QRectF& bounds)
{
    const QRectF thumb = thumbRect();
    const double trackHeight = 4.0;
    const QRectF minimumPart(bounds.left(), bounds.center().y() - trackHeight / 2.0, thumb.center().x() - bounds.left(),
                             trackHeight);
    const QRectF maximumPart(thumb.center().x(), minimumPart.top(), bounds.right() - thumb.center().x(), trackHeight);

    const Image& minimumImage = m_tracking && !m_minimumTrack[1].isNull() ? m_minimumTrack[1] : m_minimumTrack[0];
    // The tint, the set colour or else the view's tintColor, is also passed to the track and thumb
    // images.
    const Color tint = m_minimumTrackTint ? *m_minimumTrackTint : tintColor();
    if (!minimumImage.isNull()) {
        minimumImage.draw(painter, minimumPart, tint);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint.resolved());
        painter.drawRoundedRect(minimumPart, trackHeight / 2.0, trackHeight / 2.0);
    }
    if (!m_maximumTrack.isNull()) {
        m_maximumTrack.draw(painter, maximumPart, tint);
    } else {
        painter.setPen(Qt::NoPen);
        // The default maximum track is the label colour at 12 percent alpha.
        painter.setBrush(Colors::label().withAlphaComponent(0.12).resolved());
        painter.drawRoundedRect(maximumPart, trackHeight / 2.0, trackHeight / 2.0);
    }

    const Image& thumbImage = m_tracking && !m_thumb[1].isNull() ? m_thumb[1] : m_thumb[0];
    if (!thumbImage.isNull()) {
        thumbImage.draw(painter, thumb, tint);
    } else {
        painter.setPen(QPen(Colors::label().withAlphaComponent(0.15).resolved(), 0.5));
        painter.setBrush(Colors::white().resolved());
        painter.drawEllipse(thumb.adjusted(1, 1, -1, -1));
    }
}

void FloatSlider::track(double x)
{
    // Taking off the grab offset keeps the thumb from jumping when it is grabbed off its centre; a
    // change is set without animation.
    const double value = std::clamp(valueAt(x - m_grabOffset), m_minimum, m_maximum);
    if (value != m_value) {
        setValue(value);
        if (m_continuous) {
            emit valueChanged(m_value);
        }
    }
}

void FloatSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // The event position is moved into bounds coordinates by taking off the touch outset.
    const QPointF point = event->position() - QPointF(Views::touchOutset(this), Views::touchOutset(this));
    const QRectF thumb = thumbRect();
    // A press within 8 points of the thumb grabs it where pressed; elsewhere the offset is 0, so
    // the thumb's centre jumps to the press.
    m_grabOffset = thumb.adjusted(-8, -8, 8, 8).contains(point) ? point.x() - thumb.center().x() : 0.0;
    m_tracking = true;
    track(point.x());
    // Repaints so the highlighted images replace the normal ones.
    update();
}

void FloatSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (m_tracking) {
        track(event->position().x() - Views::touchOutset(this));
    }
}

void FloatSlider::mouseReleaseEvent(QMouseEvent* event)
{
    // A release without a left press on the slider does nothing.
    if (!m_tracking) {
        return;
    }
    track(event->position().x() - Views::touchOutset(this));
    m_tracking = false;
    update();
    // Not continuous, the value is reported once here, even when the drag left it unchanged.
    if (!m_continuous) {
        emit valueChanged(m_value);
    }
}
