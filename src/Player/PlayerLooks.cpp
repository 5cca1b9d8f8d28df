/*
 * Builds the player screen's shared looks. The slider pictures are tinted and then scaled to the
 * primary screen's pixel ratio. The speed and skip labels come from fixed sets. The record's
 * diameter is derived from the view's size. A rotation transform pivots about a view's top right
 * corner instead of its centre. Nothing changes between calls apart from the constant speed table.
 */
#include "Player/PlayerLooks.h"

#include "Other/GlobalExtensions.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace PlayerLooks {

namespace {

// Pixels per point of the primary screen. It is 1.0 when there is no primary screen, so the
// pictures are then drawn at their point size.
double screenScale()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

} // namespace

Image sliderThumb(const Color& tint, double factor)
{
    const Image asset = Image::named(QStringLiteral("thumb"));
    if (asset.isNull()) {
        return {};
    }
    // Redrawn into a picture of its own at the screen's scale, transparent where not drawn.
    const QImage source = tinted(asset.bitmap(), tint);
    // Example: a 100 × 100 point asset with factor 0.2 on a screen of ratio 2 gives 20 × 20 points
    // and a 40 × 40 pixel image. expandedTo keeps at least one pixel when the product rounds to
    // nothing.
    const QSizeF points = asset.size() * factor;
    const double scale = screenScale();
    QImage redrawn((points * scale).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    redrawn.fill(Qt::transparent);
    redrawn.setDevicePixelRatio(scale);
    QPainter painter(&redrawn);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(), points), source);
    painter.end();
    return Image::fromImage(redrawn);
}

Image sliderTrack(const Color& tint)
{
    const Image asset = Image::named(QStringLiteral("track"));
    return asset.isNull() ? Image() : Image::fromImage(tinted(asset.bitmap(), tint));
}

std::optional<QString> speedTitle(float speed)
{
    struct Entry {
        float speed;
        const char* title;
    };
    static constexpr Entry titles[] = {{0.5f, "0.5x"},  {0.75f, "0.75x"}, {1.0f, "1x"},   {1.25f, "1.25x"}, {1.5f, "1.5x"},
                                       {1.75f, "1.75x"}, {2.0f, "2x"},     {2.25f, "2.25x"}, {2.5f, "2.5x"}};
    for (const Entry& entry : titles) {
        // This is an exact float match. 0.75f and the other listed values are exact in binary, so
        // a speed stored from them finds its title, while 0.76 gives nullopt.
        if (entry.speed == speed) {
            return QString::fromLatin1(entry.title);
        }
    }
    return std::nullopt;
}

std::optional<QString> skipSymbol(bool backward, int seconds)
{
    if (seconds != 15 && seconds != 30 && seconds != 45 && seconds != 60) {
        return std::nullopt;
    }
    // Example: backward with 30 gives "gobackward.30".
    return (backward ? QStringLiteral("gobackward.") : QStringLiteral("goforward.")) + QString::number(seconds);
}

double discDiameter(double screenWidth, double width, double height)
{
    const double centreY = 2.0 * height / 5.0;
    const double sliderRow = height / 5.0 * 3.65;
    const double belowCentre = sliderRow - centreY - kDiscShadowOffset - kDiscShadowRadius;
    // Example for a 1024 × 1366 view and screen width 1024: the centre is at 546.4, the slider row
    // at 997.2 and the room below 376.8. So fitting is min(1092.8, 753.6, 614.7) = 614.7, and the
    // result is min(544, 614.7) = 544.
    const double fitting = std::max(0.0, std::min({2.0 * centreY, 2.0 * belowCentre, 2.0 * width / 3.0 - 2.0 * kDiscShadowRadius}));
    return std::min(screenWidth - 480.0, fitting);
}

Transform turnedAboutTopRight(const QSizeF& size, double radians)
{
    // Turning about the centre C, then moving by (P - C) - R(P - C), turns about P.
    const QPointF pivot(size.width() / 2.0, -size.height() / 2.0);
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    // R(P − C) for the pivot. With 0 radians, turned equals pivot and both translations are zero.
    const QPointF turned(pivot.x() * c - pivot.y() * s, pivot.x() * s + pivot.y() * c);
    Transform transform = Transform::rotationBy(radians);
    transform.translateX = pivot.x() - turned.x();
    transform.translateY = pivot.y() - turned.y();
    return transform;
}

} // namespace PlayerLooks
