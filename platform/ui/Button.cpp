/*
 * Draws and drives a push button whose image, title and title colour are each kept in two slots,
 * one for the normal state and one for the highlighted state. A highlighted slot that is left
 * empty falls back to the normal slot. Pointer presses set a tracking flag and the highlight,
 * moves update the highlight, and a release inside the hit area runs the actions. Size and drawing
 * lay out the image and title in a row, with a gap of 4 points between them when both are present.
 */
#include "platform/ui/Button.h"

#include "platform/ui/Fonts.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <cmath>

namespace {

// Maps a state to its slot in the two-element arrays: Highlighted is slot 1, and every other state
// is slot 0.
int index(Button::State state)
{
    return state == Button::State::Highlighted ? 1 : 0;
}

} // namespace

Button::Button(QWidget* parent)
    : View(parent)
    , m_font(Fonts::system(15))
{
    setFocusPolicy(Qt::NoFocus);
}

Image Button::image(State state) const
{
    return m_images[index(state)];
}

void Button::setImage(const Image& image, State state)
{
    m_images[index(state)] = image;
    update();
}

QString Button::title(State state) const
{
    return m_titles[index(state)];
}

void Button::setTitle(const QString& title, State state)
{
    if (m_titles[index(state)] == title) {
        // Returning early avoids a needless relayout and repaint.
        return; // a title set again every second (the total time) paints nothing
    }
    m_titles[index(state)] = title;
    updateGeometry();
    update();
}

// Looks up the colour in order: the state's own colour, then the normal colour, then the tint
// colour.
Color Button::titleColor(State state) const
{
    if (m_titleColors[index(state)]) {
        return *m_titleColors[index(state)];
    }
    if (m_titleColors[0]) {
        return *m_titleColors[0];
    }
    return tintColor();
}

void Button::setTitleColor(const Color& color, State state)
{
    m_titleColors[index(state)] = color;
    update();
}

void Button::setTitleFont(const QFont& font)
{
    m_font = font;
    updateGeometry();
    update();
}

void Button::setContentAlignment(Qt::Alignment alignment)
{
    m_contentAlignment = alignment;
    update();
}

void Button::setHighlighted(bool highlighted)
{
    if (m_highlighted != highlighted) {
        m_highlighted = highlighted;
        update();
    }
}

void Button::addAction(std::function<void()> action)
{
    m_actions.push_back(std::move(action));
}

void Button::sendActions()
{
    QPointer<Button> guard(this);
    // The actions are copied, and the guard stops the loop if an action destroys the button; in
    // that case touchUpInside is not emitted.
    const auto actions = m_actions; // an action may replace the button's actions
    for (const auto& action : actions) {
        action();
        if (!guard) {
            return;
        }
    }
    emit touchUpInside();
}

// Only the normal image and title count here. For example, a 20×20 image with a title 50 wide and
// a font 18 high gives 20+50+4 = 74 by max(20, 18) = 20.
QSize Button::sizeHint() const
{
    const QFontMetricsF metrics(m_font);
    const QSizeF imageSize = m_images[0].size();
    const double textWidth = m_titles[0].isEmpty() ? 0.0 : metrics.horizontalAdvance(m_titles[0]);
    const double width = imageSize.width() + textWidth + (textWidth > 0 && !imageSize.isEmpty() ? 4.0 : 0.0);
    const double height = std::max(imageSize.height(), m_titles[0].isEmpty() ? 0.0 : metrics.height());
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

void Button::paintContent(QPainter& painter, const QRectF& bounds)
{
    const State state = m_highlighted ? State::Highlighted : State::Normal;
    // Without its own highlighted image, the button draws its normal image at half opacity while
    // highlighted.
    const bool ownHighlightImage = !m_images[1].isNull();
    const Image image = m_highlighted && ownHighlightImage ? m_images[1] : m_images[0];
    const QString title = m_titles[index(state)].isEmpty() ? m_titles[0] : m_titles[index(state)];
    if (m_highlighted && !ownHighlightImage) {
        painter.setOpacity(0.5); // the platform dims a pressed custom button
    }

    const QFontMetricsF metrics(m_font);
    const QSizeF imageSize = image.isNull() ? QSizeF() : image.size();
    const double gap = !imageSize.isEmpty() && !title.isEmpty() ? 4.0 : 0.0;
    // A title too long for what the image leaves ends in an ellipsis inside the button.
    const double textWidth = title.isEmpty() ? 0.0
                                             : std::min(metrics.horizontalAdvance(title),
                                                        std::max(0.0, bounds.width() - imageSize.width() - gap));
    const double contentWidth = imageSize.width() + gap + textWidth;
    const double contentHeight = std::max(imageSize.height(), title.isEmpty() ? 0.0 : metrics.height());

    // The content is centred horizontally unless AlignLeft or AlignRight is set, and centred
    // vertically unless AlignTop is set.
    double x = bounds.left() + (bounds.width() - contentWidth) / 2.0;
    if (m_contentAlignment & Qt::AlignLeft) {
        x = bounds.left();
    } else if (m_contentAlignment & Qt::AlignRight) {
        x = bounds.right() - contentWidth;
    }
    const double top = (m_contentAlignment & Qt::AlignTop) ? bounds.top()
                                                           : bounds.top() + (bounds.height() - contentHeight) / 2.0;
    if (!imageSize.isEmpty()) {
        // Within the content's height, the image is centred vertically, and the title is drawn to
        // its right.
        image.draw(painter, QRectF(QPointF(x, top + (contentHeight - imageSize.height()) / 2.0), imageSize), tintColor());
        x += imageSize.width() + gap;
    }
    if (!title.isEmpty()) {
        painter.setFont(m_font);
        painter.setPen(titleColor(state).resolved());
        const QString shown = metrics.elidedText(title, Qt::ElideRight, textWidth + 0.5);
        painter.drawText(QRectF(x, top, textWidth + 1.0, contentHeight), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }
}

bool Button::insideHitArea(const QMouseEvent* event) const
{
    // The event position is offset by Views::touchOutset on both axes before pointInside tests it.
    const double o = Views::touchOutset(this);
    return pointInside(event->position() - QPointF(o, o));
}

void Button::mousePressEvent(QMouseEvent* event)
{
    // Only a left press on an enabled button starts tracking; any other press is ignored.
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        event->ignore();
        return;
    }
    m_tracking = true;
    setHighlighted(true);
    event->accept();
}

void Button::mouseMoveEvent(QMouseEvent* event)
{
    if (m_tracking) {
        setHighlighted(insideHitArea(event));
    }
}

void Button::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_tracking || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_tracking = false;
    const bool inside = insideHitArea(event);
    // The event is accepted and the highlight cleared before sendActions runs, because an action
    // may destroy the button.
    setHighlighted(false);
    event->accept();
    if (inside) {
        sendActions();
    }
}
