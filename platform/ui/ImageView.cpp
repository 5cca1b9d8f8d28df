/*
 * Paints its image into the rectangle its content mode picks, turned about the bounds' centre by
 * the layer's current "transform.rotation" value. A 16 ms timer repaints while the layer has
 * animations; layer() starts it, and it stops itself once none remain.
 */
#include "platform/ui/ImageView.h"

#include <QPainter>
#include <numbers>

ImageView::ImageView(QWidget* parent)
    : View(parent)
{
    m_frameTimer.setInterval(16);
    connect(&m_frameTimer, &QTimer::timeout, this, [this] {
        if (!m_layer.hasAnimations()) {
            m_frameTimer.stop();
            return;
        }
        // A paused layer (speed 0) or a hidden view keeps the timer running without repainting.
        if (m_layer.speed() != 0.0 && isVisible()) {
            update();
        }
    });
}

void ImageView::setImage(const Image& image)
{
    m_image = image;
    update();
}

void ImageView::setContentMode(ContentMode mode)
{
    m_contentMode = mode;
    update();
}

LayerTiming& ImageView::layer()
{
    // The caller may add an animation or change the timing: repaint from now on.
    if (!m_frameTimer.isActive()) {
        m_frameTimer.start();
    }
    update();
    return m_layer;
}

double ImageView::contentRotation() const
{
    return m_layer.presentationValue(QStringLiteral("transform.rotation")).value_or(0.0);
}

QRectF ImageView::imageRect(const QRectF& bounds) const
{
    const QSizeF size = m_image.size();
    if (size.isEmpty() || m_contentMode == ContentMode::ScaleToFill) {
        return bounds;
    }
    // Center keeps the natural size; a 100×50 image in 200×200 bounds fits as 200×100 and fills as
    // 400×200, centred either way.
    QSizeF shown = size;
    if (m_contentMode == ContentMode::AspectFit) {
        shown = size.scaled(bounds.size(), Qt::KeepAspectRatio);
    } else if (m_contentMode == ContentMode::AspectFill) {
        shown = size.scaled(bounds.size(), Qt::KeepAspectRatioByExpanding);
    }
    QRectF rect(QPointF(), shown);
    rect.moveCenter(bounds.center());
    return rect;
}

void ImageView::paintContent(QPainter& painter, const QRectF& bounds)
{
    if (m_image.isNull()) {
        return;
    }
    const double rotation = contentRotation();
    if (rotation != 0.0) {
        painter.translate(bounds.center());
        // Radians to degrees: π/2 turns 90°.
        painter.rotate(rotation * 180.0 / std::numbers::pi);
        painter.translate(-bounds.center());
    }
    m_image.draw(painter, imageRect(bounds), tintColor());
}
