/*
 * Turns names into images and images into pixels. Symbols are bundled SVG files whose stroke
 * widths are rewritten for the weight, then rasterised at the drawn pixel size in one colour, with
 * both the rewritten renderers and the coloured pixels kept in static caches. Bundled pictures
 * come from a PNG or an SVG drawing, loaded once per name. Copies of an Image share its drawing,
 * so they share its last rasterised size and its cache key.
 */
#include "platform/ui/Image.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <cmath>
#include <memory>

namespace {

QString symbolPath(const QString& name)
{
    return QStringLiteral(":/symbols/") + name + QStringLiteral(".svg");
}

// Stroke widths of the drawings are written for the regular weight.
double weightFactor(SymbolWeight weight)
{
    // Multiplies each stroke width; a width of 2 becomes 2.9 at Bold. The trailing return covers a
    // value outside the enumeration.
    switch (weight) {
    case SymbolWeight::UltraLight:
        return 0.45;
    case SymbolWeight::Thin:
        return 0.6;
    case SymbolWeight::Light:
        return 0.8;
    case SymbolWeight::Regular:
        return 1.0;
    case SymbolWeight::Medium:
        return 1.15;
    case SymbolWeight::Semibold:
        return 1.3;
    case SymbolWeight::Bold:
        return 1.45;
    case SymbolWeight::Heavy:
        return 1.65;
    case SymbolWeight::Black:
        return 1.85;
    }
    return 1.0;
}

QSvgRenderer* renderer(const QString& name, SymbolWeight weight)
{
    // Keyed by name and weight index, so Bold is "@6"; a file that fails to open is not cached, so
    // it is tried again on every call.
    static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
    const QString key = name + QLatin1Char('@') + QString::number(int(weight));
    if (auto it = cache.constFind(key); it != cache.constEnd()) {
        return it->get();
    }
    QFile file(symbolPath(name));
    if (!file.open(QIODevice::ReadOnly)) {
        return nullptr;
    }
    QString svg = QString::fromUtf8(file.readAll());
    // Each stroke-width attribute is copied with its number scaled, and the text between matches
    // is carried over unchanged; widths written another way, with units or as style properties, do
    // not match and keep their value.
    static const QRegularExpression strokeWidth(QStringLiteral("stroke-width=\"([0-9.]+)\""));
    const double factor = weightFactor(weight);
    QString weighted;
    qsizetype last = 0;
    for (auto it = strokeWidth.globalMatch(svg); it.hasNext();) {
        const auto match = it.next();
        weighted += svg.mid(last, match.capturedStart() - last);
        weighted += QStringLiteral("stroke-width=\"%1\"").arg(match.captured(1).toDouble() * factor);
        last = match.capturedEnd();
    }
    weighted += svg.mid(last);
    auto svgRenderer = std::make_shared<QSvgRenderer>(weighted.toUtf8());
    cache.insert(key, svgRenderer);
    return svgRenderer.get();
}

// Pixels of a symbol at a size, in one colour; cached, as rows redraw the same symbols.
QImage symbolPixels(const QString& name, SymbolWeight weight, QSize pixels, const QColor& color)
{
    // The key joins name, weight, pixel size and the ARGB colour in hex, so each size and tint
    // gets its own entry.
    static QHash<QString, QImage> cache;
    const QString key = QStringLiteral("%1|%2|%3x%4|%5")
                            .arg(name)
                            .arg(int(weight))
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(color.rgba(), 0, 16);
    if (auto it = cache.constFind(key); it != cache.constEnd()) {
        return *it;
    }
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (QSvgRenderer* svg = renderer(name, weight)) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg->render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
        // SourceIn keeps the rendered coverage and replaces its colour, so a half-covered edge
        // pixel becomes the colour at half alpha.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    // Past 2000 entries the whole cache is dropped at once rather than trimmed, then refilled as
    // drawing goes on.
    if (cache.size() > 2000) {
        cache.clear();
    }
    cache.insert(key, image);
    return image;
}

QImage recoloured(const QImage& source, const QColor& color)
{
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    return image;
}

} // namespace

Image Image::fromImage(const QImage& image)
{
    Image result;
    result.m_bitmap = image;
    return result;
}

// A bundled SVG picture. Drawing it costs time in proportion to its pixels, so it is drawn
// only at the sizes it is shown at, and the last one is kept.
struct Image::Drawing {
    explicit Drawing(const QString& path)
        : svg(path)
    {
    }

    // Redraws only when the requested size differs from the last one, so two sizes drawn in turn
    // redraw each time.
    QImage pixels(const QSize& size) const
    {
        QMutexLocker lock(&mutex);
        if (last.size() != size) {
            last = QImage(size, QImage::Format_ARGB32_Premultiplied);
            last.fill(Qt::transparent);
            QPainter painter(&last);
            svg.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
        }
        return last;
    }

    mutable QSvgRenderer svg;
    mutable QMutex mutex;
    mutable QImage last;
};

Image Image::named(const QString& name)
{
    // Results are cached per name under the mutex, null results for missing pictures included, so
    // each name is looked up in the resources once.
    static QHash<QString, Image> loaded;
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    if (auto it = loaded.constFind(name); it != loaded.constEnd()) {
        return *it;
    }
    Image image;
    // A PNG wins over an SVG of the same name; an SVG that fails to parse or has no default size
    // leaves the image null.
    if (const QString png = QStringLiteral(":/images/") + name + QStringLiteral(".png"); QFileInfo::exists(png)) {
        image.m_bitmap.load(png);
    } else if (const QString svg = QStringLiteral(":/images/") + name + QStringLiteral(".svg"); QFileInfo::exists(svg)) {
        auto drawing = std::make_shared<Drawing>(svg);
        if (drawing->svg.isValid() && !drawing->svg.defaultSize().isEmpty()) {
            image.m_drawing = std::move(drawing);
        }
    }
    loaded.insert(name, image);
    return image;
}

QImage Image::bitmap() const
{
    if (!m_drawing) {
        return m_bitmap;
    }
    QImage image = m_drawing->pixels(m_drawing->svg.defaultSize() * 2);
    image.setDevicePixelRatio(2.0);
    return image;
}

QImage Image::pixels(const QSize& size) const
{
    if (m_drawing) {
        return m_drawing->pixels(size);
    }
    return m_bitmap.isNull() ? QImage() : m_bitmap.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

qint64 Image::cacheKey() const
{
    // A drawing is keyed by its shared object's address, so copies of one named image share a key;
    // a bitmap uses the key of its pixel data.
    return m_drawing ? qint64(reinterpret_cast<quintptr>(m_drawing.get())) : m_bitmap.cacheKey();
}

Image Image::systemSymbol(const QString& name, SymbolConfiguration configuration)
{
    if (!Symbols::exists(name)) {
        return {};
    }
    // Only the name and configuration are kept, since pixels are made at draw time; a symbol
    // starts as a template, taking the drawing view's tint.
    Image image;
    image.m_symbolName = name;
    image.m_configuration = configuration;
    image.m_template = true;
    return image;
}

QSizeF Image::size() const
{
    if (m_size) {
        return *m_size;
    }
    if (isSymbol()) {
        // A symbol's box is a little larger than its point size, as text glyphs are.
        const double side = m_configuration.pointSize * 1.2;
        return {side, side};
    }
    // A drawing reports its default size, and a bitmap its pixel size over its ratio, so 40×40
    // pixels at ratio 2 give 20×20 points.
    if (m_drawing) {
        return QSizeF(m_drawing->svg.defaultSize());
    }
    return QSizeF(m_bitmap.size()) / m_bitmap.devicePixelRatio();
}

Image Image::tinted(const Color& color) const
{
    // A symbol only records the fixed colour, applied when drawn; a picture is recoloured now from
    // bitmap(), so a drawing becomes a bitmap at twice its size and is no longer redrawn per size.
    Image image = *this;
    image.m_template = false;
    image.m_fixedColor = color;
    if (!isSymbol() && !isNull()) {
        image.m_bitmap = recoloured(bitmap(), color.resolved());
        image.m_drawing.reset();
    }
    return image;
}

Image Image::scaledTo(const QSizeF& size) const
{
    Image image = *this;
    image.m_size = size;
    return image;
}

void Image::draw(QPainter& painter, const QRectF& target, const Color& tint) const
{
    if (isNull() || target.isEmpty()) {
        return;
    }
    if (isSymbol()) {
        // Pixels count the device ratio and any enlarging painter scale, with shrinking ignored: a
        // 20×20 target at ratio 2 renders 40×40 pixels, rounded up and at least 1×1.
        const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        const double scale = ratio * std::max(painter.transform().m11(), 1.0);
        const QSize pixels(std::max(1, int(std::ceil(target.width() * scale))),
                           std::max(1, int(std::ceil(target.height() * scale))));
        const QColor color = (m_fixedColor ? *m_fixedColor : tint).resolved();
        painter.drawImage(target, symbolPixels(m_symbolName, m_configuration.weight, pixels, color));
        return;
    }
    if (isTemplate()) {
        painter.drawImage(target, recoloured(bitmap(), tint.resolved()));
        return;
    }
    if (m_drawing) {
        const double scale = (painter.device() ? painter.device()->devicePixelRatioF() : 1.0) * std::max(painter.transform().m11(), 1.0);
        painter.drawImage(target, m_drawing->pixels((target.size() * scale).toSize().expandedTo(QSize(1, 1))));
        return;
    }
    painter.drawImage(target, m_bitmap);
}

QImage Image::render(const Color& tint, double devicePixelRatio) const
{
    const QSizeF points = size();
    QImage image((points * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    draw(painter, QRectF(QPointF(0, 0), points), tint);
    return image;
}

bool Image::operator==(const Image& other) const
{
    // Drawings compare by shared object, so equality for drawings rests on the cache in named
    // handing back the same one for a name.
    return m_symbolName == other.m_symbolName && m_configuration.pointSize == other.m_configuration.pointSize &&
           m_configuration.weight == other.m_configuration.weight && m_bitmap == other.m_bitmap && m_drawing == other.m_drawing &&
           m_fixedColor == other.m_fixedColor && m_size == other.m_size && m_template == other.m_template;
}

namespace Symbols {

bool exists(const QString& name)
{
    // Symbol names are dotted lower-case words; anything else is not looked up at all.
    static const QRegularExpression valid(QStringLiteral("^[a-z0-9]+(\\.[a-z0-9]+)*$"));
    return valid.match(name).hasMatch() && QFileInfo::exists(symbolPath(name));
}

QStringList names()
{
    QStringList list;
    for (QDirIterator it(QStringLiteral(":/symbols"), {QStringLiteral("*.svg")}); it.hasNext();) {
        list.append(QFileInfo(it.next()).completeBaseName());
    }
    list.sort();
    return list;
}

} // namespace Symbols
