#include "Player/DiscStackView.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/Animation.h"

#include <QEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

const QString kRotationKeyPath = QStringLiteral("transform.rotation");
constexpr double kServerChecksPerSecond = 5.0;

// The turn step nearest an angle.
int turnStepAt(double angle)
{
    const double step = 2.0 * std::numbers::pi / DiscStackView::kTurnSteps;
    return int(((std::lround(angle / step) % DiscStackView::kTurnSteps) + DiscStackView::kTurnSteps) % DiscStackView::kTurnSteps);
}
constexpr int kRecordTransformProperty = 0x5245; // an animated property of its own

// A part's transform as shown now, about the centre of its frame.
QTransform shownAboutCentre(const QWidget* view)
{
    return view ? Views::presentationTransform(view).paintedAbout(Views::frame(view).center()) : QTransform();
}

QPainterPath roundedPath(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// A running-sum box blur of one channel, along rows (step 1) or columns (step = width).
void boxBlurLine(std::vector<float>& data, int count, int lines, int step, int lineStep, int radius)
{
    std::vector<float> line(static_cast<size_t>(count));
    const float width = float(2 * radius + 1);
    for (int l = 0; l < lines; ++l) {
        float* base = data.data() + size_t(l) * size_t(lineStep);
        for (int i = 0; i < count; ++i) {
            line[size_t(i)] = base[size_t(i) * size_t(step)];
        }
        float sum = 0.0f;
        for (int i = -radius; i <= radius; ++i) {
            sum += line[size_t(std::clamp(i, 0, count - 1))];
        }
        for (int i = 0; i < count; ++i) {
            base[size_t(i) * size_t(step)] = sum / width;
            sum += line[size_t(std::min(i + radius + 1, count - 1))] - line[size_t(std::max(i - radius, 0))];
        }
    }
}

// Three box blurs in both directions come close to a Gaussian blur of deviation sigma.
void gaussianBlur(std::vector<float>& alpha, int width, int height, double sigma)
{
    const int radius = std::max(0, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
    if (radius == 0) {
        return;
    }
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurLine(alpha, width, height, 1, width, radius);
        boxBlurLine(alpha, height, width, width, 1, radius);
    }
}

QImage newImage(const QSizeF& points, double ratio)
{
    const QSize pixels(std::max(1, int(std::ceil(points.width() * ratio))), std::max(1, int(std::ceil(points.height() * ratio))));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

// Paints what an image view shows (background, image, border) into its frame.
void paintLook(QPainter& painter, const ImageView& view)
{
    const QRectF frame = Views::frame(&view);
    const QRectF bounds(QPointF(), frame.size());
    const QPainterPath shape = roundedPath(bounds, view.cornerRadius());
    painter.save();
    painter.translate(frame.topLeft());
    if (const auto background = view.backgroundColor()) {
        painter.fillPath(shape, background->resolved());
    }
    painter.save();
    if (view.masksToBounds()) {
        painter.setClipPath(shape);
    }
    const Image& image = view.image();
    const QRectF target = view.imageRect(bounds);
    if (!image.isSymbol() && !image.isTemplate() && !image.isNull() && !target.isEmpty()) {
        // Made at the pixels it covers once: fine grooves sampled at a distance shimmer.
        const double ratio = painter.device()->devicePixelRatioF();
        painter.drawImage(target, image.pixels((target.size() * ratio).toSize().expandedTo(QSize(1, 1))));
    } else {
        image.draw(painter, target, view.tintColor());
    }
    painter.restore();
    if (view.borderWidth() > 0.0) {
        const double half = view.borderWidth() / 2.0;
        const double radius = std::max(0.0, view.cornerRadius() - half);
        painter.setPen(QPen(view.borderColor().resolved(), view.borderWidth()));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(bounds.adjusted(half, half, -half, -half), radius, radius);
    }
    painter.restore();
}

} // namespace

class DiscStackView::LabelSurface : public QWidget {
public:
    explicit LabelSurface(DiscStackView* disc)
        : QWidget(disc)
        , m_disc(disc)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent* event) override { m_disc->paintSurface(this, event); }

private:
    DiscStackView* m_disc;
};

// What a child view shows; a change prepares its picture again.
struct DiscStackView::ViewLook {
    QRectF frame;
    qint64 image = 0;
    QString symbol;
    QRgb background = 0;
    double cornerRadius = 0.0;
    double borderWidth = 0.0;
    QRgb borderColor = 0;
    bool masks = false;
    int contentMode = 0;

    bool operator==(const ViewLook&) const = default;

    static ViewLook of(const ImageView* view)
    {
        if (!view) {
            return {};
        }
        return {Views::frame(view),
                view->image().cacheKey(),
                view->image().symbolName(),
                view->backgroundColor() ? view->backgroundColor()->resolved().rgba() : 0,
                view->cornerRadius(),
                view->borderWidth(),
                view->borderColor().resolved().rgba(),
                view->masksToBounds(),
                int(view->contentMode())};
    }
};

struct DiscStackView::Keys {
    struct Shadow {
        QSizeF size;
        double ratio = 1.0;
        QRgb color = 0;
        double opacity = 0.0;
        QPointF offset;
        double radius = 0.0;
        double cornerRadius = 0.0;
        bool operator==(const Shadow&) const = default;
    };
    struct Static {
        QRgb background = 0;
        ViewLook vinyl;
        ViewLook ring;
        Transform vinylShown;
        Transform ringShown;
        bool operator==(const Static&) const = default;
    };
    Shadow shadow;
    Static statics;
    ViewLook label;
    Transform labelShown;
    Transform sheenShown;
    QList<QRgb> sheen;
    bool operator==(const Keys&) const = default;
};

DiscStackView::DiscStackView(QWidget* parent)
    : ImageView(parent)
    , m_frameTicker(std::max(1, int(std::lround(FrameTicker::framesPerSecond() / kTurningFramesPerSecond))),
                    [this] { frameTick(); })
    , m_checkTicker(std::max(1, int(std::lround(FrameTicker::framesPerSecond() / kServerChecksPerSecond))),
                    [this] { checkServerRun(); })
{
    // The record takes no input (the view over it does) and paints past its frame for the shadow.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setTouchOutset(kShadowReach);
    m_surface = new LabelSurface(this);
    if (ServerFrames::isAvailable()) {
        m_serverFrames = std::make_unique<ServerFrames>();
    }
}

DiscStackView::~DiscStackView() = default;

void DiscStackView::setLayers(ImageView* vinyl, ImageView* ring, ImageView* label)
{
    for (ImageView* view : {m_vinyl.data(), m_ring.data(), m_label.data()}) {
        if (view) {
            view->removeEventFilter(this);
        }
    }
    m_vinyl = vinyl;
    m_ring = ring;
    m_label = label;
    for (ImageView* view : {vinyl, ring, label}) {
        if (view) {
            view->installEventFilter(this);
            view->setAttribute(Qt::WA_TransparentForMouseEvents);
            Views::setTransformPaintedByOwner(view);
        }
    }
    update();
}

void DiscStackView::setSheenView(QWidget* view)
{
    if (m_sheenView) {
        m_sheenView->removeEventFilter(this);
    }
    m_sheenView = view;
    if (view) {
        // It shows nothing itself; its paint requests only tell of a changed transform.
        view->installEventFilter(this);
        Views::setTransformPaintedByOwner(view);
        // Under the record it still takes the pointer (the record lets it through), and the
        // record's frames no longer paint it again.
        if (view->parentWidget() == parentWidget()) {
            view->stackUnder(this);
        }
    }
    update();
}

bool DiscStackView::isLayer(const QObject* object) const
{
    return object && (object == m_vinyl || object == m_ring || object == m_label || object == m_sheenView);
}

LayerTiming& DiscStackView::labelLayer()
{
    // The caller changes the timing next: show it, and let the timer find out whether it turns.
    stopServerRun();
    updateLabel();
    if (isVisible()) {
        m_frameTicker.start();
    }
    return m_labelLayer;
}

double DiscStackView::labelRotation() const
{
    return m_labelLayer.presentationValue(kRotationKeyPath).value_or(0.0);
}

void DiscStackView::setRecordTransform(const Transform& transform)
{
    const Transform from = m_shownRecordTransform;
    m_recordTransform = transform;
    Animation::change(this, kRecordTransformProperty, from, transform, Transform::interpolate,
                      [](QWidget* disc, const Transform& shown) { static_cast<DiscStackView*>(disc)->showRecordTransform(shown); });
}

void DiscStackView::showRecordTransform(const Transform& transform)
{
    m_shownRecordTransform = transform;
    update();
    updateSurface();
}

void DiscStackView::setRecordShadow(const Shadow& shadow)
{
    m_recordShadow = shadow;
    update();
}

void DiscStackView::setSheenColors(const QList<Color>& colors)
{
    m_sheenColors = colors;
    update();
}

bool DiscStackView::isTurning() const
{
    return isVisible() && m_labelLayer.speed() != 0.0 && m_labelLayer.presentationValue(kRotationKeyPath).has_value();
}

void DiscStackView::frameTick()
{
    if (!isTurning()) {
        m_frameTicker.stop();
        hideServerFrames();
        return;
    }
    if (!showFrameOnServer()) {
        updateLabel();
    }
}

// Shows the label's turn step through the X server when it can, with no paint here.
bool DiscStackView::showFrameOnServer()
{
    if (!m_serverFrames) {
        return false;
    }
    const QImage* frame = m_surface->isVisible() ? turnFrame(m_surface) : nullptr;
    if (frame && m_serverFrames->show(m_surface, turnStep(), *frame)) {
        ++m_paintedFrames;
        if (m_serverFrames->uploadedCount() == kTurnSteps) {
            startServerRun();
        }
        return true;
    }
    hideServerFrames();
    return false;
}

// Every step of a turn is on the server: it shows the turn by itself from a copy of the timing.
void DiscStackView::startServerRun()
{
    const LayerTiming timing = m_labelLayer;
    const double from = Clock::now();
    m_serverFrames->run([timing, from](double seconds) {
        return turnStepAt(timing.presentationValueAt(kRotationKeyPath, from + seconds).value_or(0.0)); },
        kTurningFramesPerSecond);
    if (m_serverFrames->isRunning()) {
        m_frameTicker.stop();
        m_checkTicker.start();
    }
}

// What changes without telling the record (a widget shown over it, a parent moved) ends the run.
void DiscStackView::checkServerRun()
{
    if (!isTurning() || !m_surface->isVisible() || !m_serverFrames->canStay(m_surface)) {
        stopServerRun();
    }
}

// Back to a frame of this thread on every frame, which sees where the label is to be shown.
void DiscStackView::stopServerRun()
{
    if (!m_serverFrames || !m_serverFrames->isRunning()) {
        return;
    }
    m_serverFrames->stop();
    m_checkTicker.stop();
    if (isVisible()) {
        m_frameTicker.start();
    }
}

void DiscStackView::hideServerFrames()
{
    stopServerRun();
    if (m_serverFrames && m_serverFrames->isShown()) {
        m_serverFrames->hide();
        // What Qt has under it shows the step at which the server took over.
        updateLabel();
    }
}

void DiscStackView::dropTurnFrames()
{
    stopServerRun();
    m_turnFrames.clear();
    if (m_serverFrames) {
        m_serverFrames->clear();
    }
}

void DiscStackView::updateLabel()
{
    if (m_surface->isVisible()) {
        m_surface->update();
    } else {
        update(turningRect().toAlignedRect());
    }
}

bool DiscStackView::wantsSurface() const
{
    return m_opaqueUnderLabel && m_shownRecordTransform.isIdentity() && !m_labelImage.isNull();
}

// Places the label's surface, or takes it away, once the label's picture or what lies under it
// has changed, and paints the label again. The paint that prepared the new pictures may not
// have reached the label: it covers what asked for it (the label view's own rectangle, or
// what lies beside the surface), and while the label stands still no frame follows.
void DiscStackView::updateSurface()
{
    if (wantsSurface()) {
        const QRect geometry = turningRect().toAlignedRect();
        if (geometry != m_surface->geometry()) {
            dropTurnFrames();
        }
        m_surface->setGeometry(geometry);
        m_surface->raise();
        m_surface->show();
    } else {
        hideServerFrames();
        m_surface->hide();
    }
    updateLabel();
}

// Whether the record's picture is opaque all over the label's rectangle.
bool DiscStackView::isOpaqueUnderLabel() const
{
    if (m_static.isNull() || !m_label) {
        return false;
    }
    const double ratio = m_static.devicePixelRatio();
    const double o = kShadowReach - Views::touchOutset(this);
    const QRectF turning = turningRect();
    const QRect pixels = QRectF((turning.topLeft() + QPointF(o, o)) * ratio, turning.size() * ratio).toAlignedRect();
    if (!m_static.rect().contains(pixels)) {
        return false;
    }
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(m_static.constScanLine(y));
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            if (qAlpha(row[x]) != 255) {
                return false;
            }
        }
    }
    return true;
}

// The part of the label's rectangle that looks different at another angle, in widget
// coordinates, as its own and the record's scale show it now. A round label's opaque border
// looks the same at every angle: only what lies inside it, and its antialiased inner edge,
// changes as the label turns.
QRectF DiscStackView::turningRect() const
{
    if (!m_label) {
        return {};
    }
    const QRectF frame = Views::frame(m_label);
    const bool round = m_label->cornerRadius() * 2.0 >= std::min(frame.width(), frame.height());
    const bool opaqueBorder = m_label->borderColor().resolved().alpha() == 255;
    const double inset = round && opaqueBorder ? std::max(0.0, m_label->borderWidth() - 2.0) : 0.0;
    const QTransform shown = shownAboutCentre(m_label) * m_shownRecordTransform.paintedAbout(bounds().center());
    const double o = Views::touchOutset(this);
    return shown.mapRect(frame.adjusted(inset - 2, inset - 2, 2 - inset, 2 - inset)).translated(o, o);
}

DiscStackView::Keys DiscStackView::currentKeys(double ratio) const
{
    Keys keys;
    const Shadow s = m_recordShadow;
    keys.shadow = {bounds().size(), ratio, s.color.rgba(), s.opacity, s.offset, s.radius, cornerRadius()};
    const auto shown = [](const QWidget* view) { return view ? Views::presentationTransform(view) : Transform{}; };
    keys.statics = {backgroundColor() ? backgroundColor()->resolved().rgba() : 0, ViewLook::of(m_vinyl), ViewLook::of(m_ring),
                    shown(m_vinyl), shown(m_ring)};
    keys.label = ViewLook::of(m_label);
    keys.labelShown = shown(m_label);
    keys.sheenShown = shown(m_sheenView);
    for (const Color& color : m_sheenColors) {
        keys.sheen.append(color.resolved().rgba());
    }
    return keys;
}

void DiscStackView::prepare(const Keys& keys, double ratio)
{
    const bool first = !m_keys;
    const bool shadowChanged = first || !(m_keys->shadow == keys.shadow);
    if (shadowChanged) {
        m_shadow = renderShadow(ratio);
        ++m_shadowRenders;
    }
    const bool staticChanged = shadowChanged || !(m_keys->statics == keys.statics);
    if (staticChanged) {
        m_static = renderStatic(ratio);
    }
    if (first || m_keys->shadow.ratio != ratio || !(m_keys->label == keys.label)) {
        m_labelImage = renderLabel(ratio);
    }
    if (shadowChanged || m_keys->sheen != keys.sheen) {
        m_sheen = renderSheen(ratio);
    }
    const bool surfaceChanged =
        staticChanged || first || !(m_keys->label == keys.label) || !(m_keys->labelShown == keys.labelShown);
    if (first || !(*m_keys == keys)) {
        dropTurnFrames();
    }
    m_keys = std::make_unique<Keys>(keys);
    if (surfaceChanged) {
        m_opaqueUnderLabel = isOpaqueUnderLabel();
        // Not while painting: the surface is placed once this paint is over.
        QMetaObject::invokeMethod(this, &DiscStackView::updateSurface, Qt::QueuedConnection);
    }
}

QImage DiscStackView::renderShadow(double ratio) const
{
    const Shadow s = m_recordShadow;
    const QSizeF size = bounds().size();
    if (s.opacity <= 0.0 || size.isEmpty()) {
        return {};
    }
    // The shadow is soft: it is blurred at a quarter of the resolution.
    const double scale = ratio / 4.0;
    const QSizeF full(size.width() + 2 * kShadowReach, size.height() + 2 * kShadowReach);
    QImage small = newImage(full, scale);
    small.setDevicePixelRatio(1.0);
    {
        QPainter painter(&small);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(scale, scale);
        painter.fillPath(roundedPath(QRectF(QPointF(kShadowReach, kShadowReach) + s.offset, size), cornerRadius()), Qt::black);
    }
    const int w = small.width();
    const int h = small.height();
    std::vector<float> alpha(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(small.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            alpha[size_t(y) * size_t(w) + size_t(x)] = float(qAlpha(row[x]));
        }
    }
    gaussianBlur(alpha, w, h, s.radius / 2.0 * scale);
    QColor color = s.color;
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(small.scanLine(y));
        for (int x = 0; x < w; ++x) {
            color.setAlphaF(float(std::clamp(alpha[size_t(y) * size_t(w) + size_t(x)] / 255.0 * s.opacity, 0.0, 1.0)));
            row[x] = qPremultiply(color.rgba());
        }
    }
    return small; // scaled up smoothly when the still picture is made
}

QImage DiscStackView::renderStatic(double ratio) const
{
    const QSizeF size = bounds().size();
    if (size.isEmpty()) {
        return {};
    }
    const QSizeF withShadow(size.width() + 2 * kShadowReach, size.height() + 2 * kShadowReach);
    QImage image = newImage(withShadow, ratio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_shadow.isNull()) {
        painter.drawImage(QRectF(QPointF(0, 0), withShadow), m_shadow);
    }
    painter.translate(kShadowReach, kShadowReach);
    if (const auto background = backgroundColor()) {
        painter.fillPath(roundedPath(QRectF(QPointF(), size), cornerRadius()), background->resolved());
    }
    for (const ImageView* view : {m_vinyl.data(), m_ring.data()}) {
        if (view) {
            painter.save();
            painter.setTransform(shownAboutCentre(view), true);
            paintLook(painter, *view);
            painter.restore();
        }
    }
    return image;
}

// The label scaled to its size and cut to its rounded shape once, so a frame only rotates it.
QImage DiscStackView::renderLabel(double ratio) const
{
    if (!m_label) {
        return {};
    }
    const QRectF frame = Views::frame(m_label);
    if (frame.isEmpty()) {
        return {};
    }
    QImage image = newImage(frame.size(), ratio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(-frame.topLeft());
    paintLook(painter, *m_label);
    if (m_label->masksToBounds()) {
        painter.resetTransform();
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.fillPath(roundedPath(QRectF(QPointF(), frame.size()), m_label->cornerRadius()), Qt::black);
    }
    return image;
}

QImage DiscStackView::renderSheen(double ratio) const
{
    const QSizeF size = bounds().size();
    if (m_sheenColors.isEmpty() || size.isEmpty()) {
        return {};
    }
    QImage image = newImage(size, ratio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, size.height());
    const qsizetype count = m_sheenColors.size();
    for (qsizetype i = 0; i < count; ++i) {
        gradient.setColorAt(count == 1 ? 0.0 : double(i) / double(count - 1), m_sheenColors[i].resolved());
    }
    QPainterPath disc;
    disc.addEllipse(QRectF(QPointF(), size));
    painter.fillPath(disc, gradient);
    return image;
}

void DiscStackView::paintEvent(QPaintEvent* event)
{
    const double ratio = devicePixelRatioF();
    prepare(currentKeys(ratio), ratio);
    if (bounds().isEmpty()) {
        return;
    }
    QPainter painter(this);
    paintBands(painter, event->region(), labelRotation());
    ++m_paintedFrames;
}

void DiscStackView::paintSurface(QWidget* surface, QPaintEvent* event) const
{
    QPainter painter(surface);
    if (const QImage* frame = isTurning() ? turnFrame(surface) : nullptr) {
        painter.drawImage(QPointF(0, 0), *frame);
    } else {
        painter.translate(-surface->pos());
        paintBands(painter, event->region().translated(surface->pos()), labelRotation());
    }
    ++m_paintedFrames;
}

// The picture of the surface with the label at the turn step nearest its angle now, composed
// the first time the label passes that step and copied on every later turn. None when the
// steps of this size would take more memory than they are worth.
const QImage* DiscStackView::turnFrame(const QWidget* surface) const
{
    const double ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(surface->size()) * ratio).toSize();
    if (pixels.isEmpty() || qint64(pixels.width()) * pixels.height() * 4 * kTurnSteps > kTurnFramesMaxBytes) {
        return nullptr;
    }
    const int index = turnStep();
    const double step = 2.0 * std::numbers::pi / kTurnSteps;
    m_turnFrames.resize(kTurnSteps);
    QImage& frame = m_turnFrames[size_t(index)];
    if (frame.isNull()) {
        frame = QImage(pixels, QImage::Format_RGB32);
        frame.setDevicePixelRatio(ratio);
        QPainter painter(&frame);
        painter.translate(-surface->pos());
        paintBands(painter, QRegion(surface->geometry()), index * step);
    }
    return &frame;
}

// The turn step nearest the label's angle now.
int DiscStackView::turnStep() const
{
    return turnStepAt(labelRotation());
}

// Where the parts are painted now, relative to the painter's transform: read once per paint,
// for all its bands.
struct DiscStackView::Placement {
    QTransform record; // the still picture under the record's own scale
    QTransform label;  // the label, turned to its angle now, about its centre
    QRectF labelRect;  // the label's picture, centred on the origin
    QTransform sheen;
};

DiscStackView::Placement DiscStackView::placement(double labelAngle) const
{
    Placement placement;
    const QPointF centre = bounds().center();
    const double o = Views::touchOutset(this);
    placement.record = m_shownRecordTransform.paintedAbout(centre) * QTransform::fromTranslate(o, o);
    if (m_label) {
        const QRectF frame = Views::frame(m_label);
        placement.label = QTransform().rotateRadians(labelAngle) * QTransform::fromTranslate(frame.center().x(), frame.center().y()) *
                          shownAboutCentre(m_label) * placement.record;
        placement.labelRect = QRectF(QPointF(-frame.width() / 2.0, -frame.height() / 2.0), frame.size());
    }
    const Transform sheen = m_sheenView ? Views::presentationTransform(m_sheenView) : Transform{};
    placement.sheen = sheen.paintedAbout(centre) * QTransform::fromTranslate(o, o);
    return placement;
}

// Painted in bands of a few dozen lines: the raster engine hands larger areas to its thread
// pool, whose waking and waiting costs more than the drawing of one band.
void DiscStackView::paintBands(QPainter& painter, const QRegion& region, double labelAngle) const
{
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const Placement now = placement(labelAngle);
    const QRect area = region.boundingRect();
    const int band = std::max(1, int(kBandLines / devicePixelRatioF()));
    for (int top = area.top(); top <= area.bottom(); top += band) {
        painter.save();
        painter.setClipRect(QRect(area.left(), top, area.width(), std::min(band, area.bottom() + 1 - top)));
        paintLayers(painter, now);
        painter.restore();
    }
}

void DiscStackView::paintLayers(QPainter& painter, const Placement& placement) const
{
    const QTransform base = painter.transform();
    painter.setTransform(placement.record * base);
    if (!m_static.isNull()) {
        painter.drawImage(QPointF(-kShadowReach, -kShadowReach), m_static);
    }
    if (!m_labelImage.isNull()) {
        painter.setTransform(placement.label * base);
        painter.drawImage(placement.labelRect, m_labelImage);
    }
    if (!m_sheen.isNull()) {
        painter.setTransform(placement.sheen * base);
        painter.drawImage(QPointF(0, 0), m_sheen);
    }
}

bool DiscStackView::eventFilter(QObject* watched, QEvent* event)
{
    if (isLayer(watched) && event->type() == QEvent::Paint) {
        // A part changed its look: paint the record again (the parts never paint themselves).
        const double ratio = devicePixelRatioF();
        if (!m_keys || !(*m_keys == currentKeys(ratio))) {
            update();
        }
        return true;
    }
    return ImageView::eventFilter(watched, event);
}

void DiscStackView::showEvent(QShowEvent* event)
{
    ImageView::showEvent(event);
    if (m_labelLayer.hasAnimations()) {
        m_frameTicker.start();
    }
}

void DiscStackView::hideEvent(QHideEvent* event)
{
    ImageView::hideEvent(event);
    m_frameTicker.stop();
    m_checkTicker.stop();
    if (m_serverFrames) {
        m_serverFrames->hide();
    }
}

void DiscStackView::moveEvent(QMoveEvent* event)
{
    ImageView::moveEvent(event);
    // The server's frames stand where the record was: this thread's next frame places them.
    stopServerRun();
}

void DiscStackView::appearanceChanged()
{
    update();
}
