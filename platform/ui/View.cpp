#include "platform/ui/View.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Colors.h"

#include <QApplication>
#include <QCursor>
#include <QGraphicsEffect>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QTimer>
#include <QWindow>
#include <cmath>

namespace {

// Properties kept on every widget the kit touches.
constexpr const char* kFrame = "vl.frame";           // model frame
constexpr const char* kShownFrame = "vl.shownFrame"; // frame shown now (animations)
constexpr const char* kAlpha = "vl.alpha";
constexpr const char* kShownAlpha = "vl.shownAlpha";
constexpr const char* kTransform = "vl.transform";
constexpr const char* kShownTransform = "vl.shownTransform";
constexpr const char* kOutset = "vl.outset";
constexpr const char* kTransformByOwner = "vl.transformByOwner";
constexpr const char* kPointerReplayDue = "vl.pointerReplayDue";

enum Property { FrameProperty = 1, AlphaProperty, TransformProperty };

double lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

QRectF lerp(const QRectF& a, const QRectF& b, double t)
{
    return {lerp(a.x(), b.x(), t), lerp(a.y(), b.y(), t), lerp(a.width(), b.width(), t), lerp(a.height(), b.height(), t)};
}

// The widget rectangle for a frame: moved by the translation, grown by the outset, with
// edges rounded so neighbouring frames stay flush.
QRect geometryFor(const QWidget* widget, const QRectF& frame)
{
    const Transform t = Views::presentationTransform(widget);
    const double o = Views::touchOutset(widget);
    const QRectF r = frame.translated(t.translateX, t.translateY).adjusted(-o, -o, o, o);
    const int left = int(std::lround(r.left()));
    const int top = int(std::lround(r.top()));
    return {left, top, int(std::lround(r.right())) - left, int(std::lround(r.bottom())) - top};
}

// The frame shown now, from the last frame the kit set, or from the widget's geometry
// when something else (a layout) has moved it since.
QRectF shownFrame(const QWidget* widget)
{
    const QVariant shown = widget->property(kShownFrame);
    if (shown.isValid() && geometryFor(widget, shown.toRectF()) == widget->geometry()) {
        return shown.toRectF();
    }
    const Transform t = Views::presentationTransform(widget);
    const double o = Views::touchOutset(widget);
    return QRectF(widget->geometry()).adjusted(o, o, -o, -o).translated(-t.translateX, -t.translateY);
}

// A view's shadow is drawn by its parent (under the view, outside its bounds), so the
// parent repaints when the view moves, fades or changes its shadow.
void repaintShadowOf(QWidget* widget)
{
    const auto* view = qobject_cast<const View*>(widget);
    if (view && view->shadow().opacity > 0.0 && widget->parentWidget()) {
        widget->parentWidget()->update();
    }
}

// Blurs an alpha image in place: three box passes, close to a gaussian.
void blurAlpha(QImage& image, int radius)
{
    if (radius < 1) {
        return;
    }
    const int w = image.width();
    const int h = image.height();
    std::vector<int> line(size_t(std::max(w, h)));
    auto pass = [&](bool horizontal) {
        const int outer = horizontal ? h : w;
        const int inner = horizontal ? w : h;
        for (int o = 0; o < outer; ++o) {
            auto at = [&](int i) -> uchar& {
                return horizontal ? image.scanLine(o)[i] : image.scanLine(i)[o];
            };
            for (int i = 0; i < inner; ++i) {
                line[size_t(i)] = at(i);
            }
            int sum = 0;
            for (int i = -radius; i <= radius; ++i) {
                sum += line[size_t(std::clamp(i, 0, inner - 1))];
            }
            for (int i = 0; i < inner; ++i) {
                at(i) = uchar(sum / (2 * radius + 1));
                sum += line[size_t(std::min(i + radius + 1, inner - 1))] - line[size_t(std::max(i - radius, 0))];
            }
        }
    };
    for (int round = 0; round < 3; ++round) {
        pass(true);
        pass(false);
    }
}

// How far a shadow's blur reaches beyond the shape that casts it.
int shadowPadding(double blur)
{
    return int(std::ceil(blur)) + 1;
}

// The soft shadow of a rounded rectangle, with `pad` points of blur around it; cached, as
// the same few shadows are drawn again on every repaint.
QImage shadowImage(const QSizeF& size, double cornerRadius, double blur, const QColor& color, int* pad)
{
    *pad = shadowPadding(blur);
    static QHash<QString, QImage> cache;
    const QString key = QStringLiteral("%1x%2|%3|%4|%5")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(cornerRadius)
                            .arg(blur)
                            .arg(color.rgba(), 0, 16);
    if (auto it = cache.constFind(key); it != cache.constEnd()) {
        return *it;
    }
    const QSize pixels(int(std::ceil(size.width())) + 2 * *pad, int(std::ceil(size.height())) + 2 * *pad);
    QImage alpha(pixels, QImage::Format_Alpha8);
    alpha.fill(0);
    {
        QPainter painter(&alpha);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(QRectF(QPointF(*pad, *pad), size), cornerRadius, cornerRadius);
    }
    blurAlpha(alpha, std::max(1, int(std::lround(blur / 3.0))));
    QImage shadow(pixels, QImage::Format_ARGB32_Premultiplied);
    shadow.fill(color);
    QPainter painter(&shadow);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(0, 0, alpha);
    painter.end();
    if (cache.size() > 200) {
        cache.clear();
    }
    cache.insert(key, shadow);
    return shadow;
}

void applyFrame(QWidget* widget, const QRectF& frame)
{
    repaintShadowOf(widget);
    widget->setProperty(kShownFrame, frame);
    const QRect geometry = geometryFor(widget, frame);
    const bool resized = geometry.size() != widget->size();
    widget->setGeometry(geometry);
    if (resized && !widget->isVisible()) {
        // Qt holds the resize event back until the widget shows; lay out now, as the
        // platform does, so the children are in place for whoever reads them.
        if (auto* view = qobject_cast<View*>(widget)) {
            view->layoutIfNeeded();
        }
    }
    repaintShadowOf(widget);
}

// Alpha and the painted part of the transform (scale, rotation about the centre) drawn
// over the widget and everything inside it, as a layer's opacity and transform are.
class ViewEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

    double opacity = 1.0;
    Transform transform;

    bool isIdentity() const
    {
        return opacity >= 0.999 && transform.scaleX == 1.0 && transform.scaleY == 1.0 && transform.rotation == 0.0;
    }
    bool isTransformed() const
    {
        return transform.scaleX != 1.0 || transform.scaleY != 1.0 || transform.rotation != 0.0;
    }
    void changed() { update(); }

protected:
    QRectF boundingRectFor(const QRectF& rect) const override
    {
        return rect.united(matrix(rect).mapRect(rect));
    }

    void draw(QPainter* painter) override
    {
        if (opacity <= 0.0) {
            return;
        }
        // Through a picture of the source, also when only faded: drawn straight onto the
        // painter, the widgets would paint with painters of their own, at full opacity.
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        painter->save();
        painter->setOpacity(painter->opacity() * opacity);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setTransform(matrix(sourceBoundingRect(Qt::LogicalCoordinates)), true);
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    QTransform matrix(const QRectF& rect) const { return transform.paintedAbout(rect.center()); }
};

// Gives the widget the effect when alpha or transform need it, and drops it when not.
void updateEffect(QWidget* widget, double alpha, const Transform& shown)
{
    auto* effect = dynamic_cast<ViewEffect*>(widget->graphicsEffect());
    const Transform transform = widget->property(kTransformByOwner).toBool() ? Transform{} : shown;
    ViewEffect wanted;
    wanted.opacity = alpha;
    wanted.transform = transform;
    if (wanted.isIdentity()) {
        if (effect) {
            widget->setGraphicsEffect(nullptr);
        }
        return;
    }
    if (!effect) {
        effect = new ViewEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->opacity = alpha;
    effect->transform = transform;
    effect->changed();
}

void applyAlpha(QWidget* widget, double alpha)
{
    widget->setProperty(kShownAlpha, alpha);
    updateEffect(widget, alpha, Views::presentationTransform(widget));
    repaintShadowOf(widget);
}

void applyTransform(QWidget* widget, const Transform& transform)
{
    const QRectF frame = shownFrame(widget);
    widget->setProperty(kShownTransform, QVariant::fromValue(transform));
    widget->setGeometry(geometryFor(widget, frame));
    widget->setProperty(kShownFrame, frame);
    updateEffect(widget, Views::presentationAlpha(widget), transform);
    repaintShadowOf(widget);
    if (widget->property(kTransformByOwner).toBool()) {
        widget->update(); // its owner learns of the change from the paint request
    }
}

Color& defaultTint()
{
    static Color tint = Colors::label();
    return tint;
}

// Hover follows the pointer only when the pointer moves; content moving under it sends
// nothing. A move to where the pointer already is, delivered to the window, lets Qt hand
// enter and leave (and with them hover) to whatever lies under it now.
void replayPointer(QWidget* area)
{
    QWindow* window = area->window()->windowHandle();
    const QWidget* popup = QApplication::activePopupWidget();
    if (!window || !area->underMouse() || QGuiApplication::mouseButtons() != Qt::NoButton ||
        (popup && popup != area->window())) {
        return;
    }
    const QPoint global = QCursor::pos(window->screen());
    if (!area->rect().contains(area->mapFromGlobal(global))) {
        return;
    }
    const QPointF local = window->mapFromGlobal(QPointF(global));
    QMouseEvent move(QEvent::MouseMove, local, local, QPointF(global), Qt::NoButton, Qt::NoButton,
                     QGuiApplication::keyboardModifiers());
    QCoreApplication::sendEvent(window, &move);
}

} // namespace

QTransform Transform::paintedAbout(const QPointF& centre) const
{
    QTransform painted;
    painted.translate(centre.x(), centre.y());
    painted.rotateRadians(rotation);
    painted.scale(scaleX, scaleY);
    painted.translate(-centre.x(), -centre.y());
    return painted;
}

Transform Transform::interpolate(const Transform& a, const Transform& b, double t)
{
    return {lerp(a.scaleX, b.scaleX, t), lerp(a.scaleY, b.scaleY, t), lerp(a.rotation, b.rotation, t),
            lerp(a.translateX, b.translateX, t), lerp(a.translateY, b.translateY, t)};
}

namespace Views {

QRectF frame(const QWidget* widget)
{
    const QVariant model = widget->property(kFrame);
    const QVariant shown = widget->property(kShownFrame);
    if (model.isValid() && shown.isValid() && geometryFor(widget, shown.toRectF()) == widget->geometry()) {
        return model.toRectF();
    }
    return shownFrame(widget);
}

void setFrame(QWidget* widget, const QRectF& target)
{
    const QRectF from = shownFrame(widget);
    widget->setProperty(kFrame, target);
    Animation::change(widget, FrameProperty, from, target, [](const QRectF& a, const QRectF& b, double t) { return lerp(a, b, t); },
                      applyFrame);
}

QRectF bounds(const QWidget* widget)
{
    const QRectF f = frame(widget);
    return {0.0, 0.0, f.width(), f.height()};
}

QPointF center(const QWidget* widget)
{
    return frame(widget).center();
}

void setCenter(QWidget* widget, const QPointF& center)
{
    QRectF f = frame(widget);
    f.moveCenter(center);
    setFrame(widget, f);
}

double alpha(const QWidget* widget)
{
    const QVariant value = widget->property(kAlpha);
    return value.isValid() ? value.toDouble() : 1.0;
}

double presentationAlpha(const QWidget* widget)
{
    const QVariant value = widget->property(kShownAlpha);
    return value.isValid() ? value.toDouble() : 1.0; // never set: fully shown
}

void setAlpha(QWidget* widget, double target)
{
    target = std::clamp(target, 0.0, 1.0);
    const double from = presentationAlpha(widget);
    widget->setProperty(kAlpha, target);
    // Input follows the model value at once, as on the platform: an invisible view takes none.
    widget->setAttribute(Qt::WA_TransparentForMouseEvents, target < 0.01);
    Animation::change(widget, AlphaProperty, from, target, [](double a, double b, double t) { return lerp(a, b, t); }, applyAlpha);
}

Transform transform(const QWidget* widget)
{
    const QVariant value = widget->property(kTransform);
    return value.isValid() ? value.value<Transform>() : Transform{};
}

Transform presentationTransform(const QWidget* widget)
{
    const QVariant value = widget->property(kShownTransform);
    return value.isValid() ? value.value<Transform>() : Transform{};
}

void setTransform(QWidget* widget, const Transform& target)
{
    const Transform from = presentationTransform(widget);
    widget->setProperty(kTransform, QVariant::fromValue(target));
    Animation::change(widget, TransformProperty, from, target, Transform::interpolate, applyTransform);
}

void setTransformPaintedByOwner(QWidget* widget)
{
    widget->setProperty(kTransformByOwner, true);
    updateEffect(widget, presentationAlpha(widget), presentationTransform(widget));
}

double touchOutset(const QWidget* widget)
{
    const QVariant value = widget->property(kOutset);
    return value.isValid() ? value.toDouble() : 0.0;
}

void contentMovedUnderPointer(QWidget* area)
{
    // Once per turn of the event loop, however many steps the content moved in it.
    if (!area->underMouse() || area->property(kPointerReplayDue).toBool()) {
        return;
    }
    area->setProperty(kPointerReplayDue, true);
    QTimer::singleShot(0, area, [area] {
        area->setProperty(kPointerReplayDue, false);
        replayPointer(area);
    });
}

void popupClosed(QWidget* window)
{
    // A popup takes the pointer with a grab. When it closes the window system tells the views
    // of the window nothing, so a view hovered as the popup opened (the button that opened it)
    // would keep its hover until the pointer crossed it again.
    const QPoint global = QCursor::pos(window->screen());
    for (View* view : window->findChildren<View*>()) {
        if (view->isHovered() && !view->rect().contains(view->mapFromGlobal(global))) {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(view, &leave);
        }
    }
}

} // namespace Views

View::View(QWidget* parent)
    : QWidget(parent)
{
}

void View::setBackgroundColor(std::optional<Color> color)
{
    if (color == m_backgroundColor) {
        return; // a list's reload sets every row's colour again
    }
    m_backgroundColor = std::move(color);
    update();
}

void View::setCornerRadius(double radius)
{
    m_cornerRadius = radius;
    update();
}

void View::setMaskedCorners(int corners)
{
    m_maskedCorners = corners;
    update();
}

void View::setBorder(double width, const Color& color)
{
    m_borderWidth = width;
    m_borderColor = color;
    update();
}

void View::setBorderColor(const Color& color)
{
    m_borderColor = color;
    update();
}

void View::setMasksToBounds(bool masks)
{
    m_masksToBounds = masks;
    update();
}

void View::setShadow(const Shadow& shadow)
{
    m_shadow = shadow;
    if (parentWidget()) {
        parentWidget()->update();
    }
}

void View::paintChildShadows(QPainter& painter, const QRegion& region)
{
    for (View* child : findChildren<View*>(Qt::FindDirectChildrenOnly)) {
        const Shadow& shadow = child->m_shadow;
        if (!child->isVisible() || shadow.opacity <= 0.0 || !child->m_backgroundColor ||
            child->m_backgroundColor->resolved().alpha() == 0) {
            continue;
        }
        const double o = Views::touchOutset(child);
        const QRectF rect = QRectF(child->geometry()).adjusted(o, o, -o, -o);
        const QTransform transform = Views::presentationTransform(child).paintedAbout(rect.center());
        const double pad = shadowPadding(shadow.radius) + 1; // the picture's size is rounded up
        const QRectF painted = rect.translated(shadow.offset).adjusted(-pad, -pad, pad, pad);
        if (!region.intersects(transform.mapRect(painted).toAlignedRect())) {
            continue; // a repaint elsewhere (a frame of the record) leaves this shadow alone
        }
        int imagePad = 0;
        const QImage image = shadowImage(rect.size(), child->m_cornerRadius, shadow.radius, shadow.color, &imagePad);
        painter.save();
        painter.setOpacity(shadow.opacity * Views::presentationAlpha(child));
        painter.setTransform(transform, true);
        painter.drawImage(rect.topLeft() + shadow.offset - QPointF(imagePad, imagePad), image);
        painter.restore();
    }
}

Color View::tintColor() const
{
    for (const QWidget* w = this; w; w = w->parentWidget()) {
        if (const auto* view = qobject_cast<const View*>(w); view && view->m_tintColor) {
            return *view->m_tintColor;
        }
    }
    return defaultTint();
}

void View::setTintColor(std::optional<Color> tint)
{
    m_tintColor = std::move(tint);
    appearanceChanged();
    update();
    for (View* child : findChildren<View*>()) {
        child->appearanceChanged();
        child->update();
    }
}

void View::setDefaultTintColor(const Color& tint)
{
    defaultTint() = tint;
}

void View::setPointerInteraction(bool enabled)
{
    m_pointerInteraction = enabled;
    setAttribute(Qt::WA_Hover, enabled);
}

bool View::pointInside(const QPointF& point) const
{
    const QRectF b = bounds();
    return point.x() >= b.left() && point.y() >= b.top() && point.x() < b.right() && point.y() < b.bottom();
}

void View::setTouchOutset(double outset)
{
    const QRectF f = frame();
    setProperty(kOutset, outset);
    applyFrame(this, f);
    setProperty(kFrame, f);
}

double View::heightForWidthF(double width) const
{
    if (hasHeightForWidth()) {
        return heightForWidth(int(std::lround(width)));
    }
    return sizeHint().height();
}

void View::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double outset = Views::touchOutset(this);
    painter.translate(outset, outset);
    const QRectF b = bounds();

    QPainterPath shape;
    shape.addRoundedRect(b, m_cornerRadius, m_cornerRadius);
    if (m_cornerRadius > 0.0 && m_maskedCorners != AllCorners) {
        // Square off the corners that are not rounded.
        const double half = b.height() / 2.0;
        QPainterPath square;
        square.addRect(m_maskedCorners & TopCorners ? QRectF(b.left(), b.top() + half, b.width(), half)
                                                    : QRectF(b.left(), b.top(), b.width(), half));
        shape = shape.united(square);
    }
    if (m_backgroundColor) {
        painter.fillPath(shape, m_backgroundColor->resolved());
    }
    painter.save();
    if (m_masksToBounds) {
        painter.setClipPath(shape);
    }
    paintContent(painter, b);
    painter.restore();

    if (m_borderWidth > 0.0) {
        // The border lies inside the bounds, as a layer border does.
        const double half = m_borderWidth / 2.0;
        const double radius = std::max(0.0, m_cornerRadius - half);
        painter.setPen(QPen(m_borderColor.resolved(), m_borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(b.adjusted(half, half, -half, -half), radius, radius);
    }
    if (m_pointerInteraction && m_hovered) {
        painter.fillPath(shape, Colors::label().withAlphaComponent(0.06).resolved());
    }
    painter.resetTransform();
    paintChildShadows(painter, event->region());
}

void View::paintContent(QPainter&, const QRectF&) {}

bool View::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const double o = Views::touchOutset(this);
        if (!pointInside(mouse->position() - QPointF(o, o))) {
            // Outside the hit area: let the parent have it.
            mouse->ignore();
            return true;
        }
        break;
    }
    case QEvent::HoverEnter:
        m_hovered = true;
        update();
        break;
    case QEvent::HoverLeave:
    case QEvent::Leave: // a popup opened over the view takes the pointer without a hover leave
        m_hovered = false;
        update();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void View::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

void View::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        appearanceChanged();
        update();
    }
}
