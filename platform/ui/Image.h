#pragma once
// An image as the screens hand it around: a bitmap (artwork, bundled pictures) or a system
// symbol drawn at a point size and weight. A symbol is either a template, drawn in the tint
// of the view that shows it, or fixed to a colour ("drawn in its own colours").
#include "platform/foundation/Color.h"

#include <QImage>
#include <QSizeF>
#include <QString>
#include <memory>
#include <optional>

class QPainter;

enum class SymbolWeight { UltraLight, Thin, Light, Regular, Medium, Semibold, Bold, Heavy, Black };

struct SymbolConfiguration {
    double pointSize = 17.0;
    SymbolWeight weight = SymbolWeight::Regular;
};

class Image {
public:
    Image() = default; // no image

    static Image fromImage(const QImage& image);
    // A bundled picture by name, looked up as ":/images/<name>.png" or ".svg"; no such
    // picture gives a null image. A drawing (.svg) is turned into pixels only when it is
    // drawn, at the size it is drawn at.
    static Image named(const QString& name);
    // A system symbol by name; an unknown name gives a null image.
    static Image systemSymbol(const QString& name, SymbolConfiguration configuration = {});

    bool isNull() const { return m_symbolName.isEmpty() && m_bitmap.isNull() && !m_drawing; }
    bool isSymbol() const { return !m_symbolName.isEmpty(); }
    QString symbolName() const { return m_symbolName; }
    SymbolConfiguration configuration() const { return m_configuration; }
    // The pixels of a picture (a drawing at twice its size); null for symbols.
    QImage bitmap() const;
    // The pixels of a picture at exactly this size: a drawing drawn at it, a bitmap scaled
    // smoothly (averaged down, so fine detail does not shimmer).
    QImage pixels(const QSize& size) const;
    // Identifies the picture's content: equal keys show the same pixels.
    qint64 cacheKey() const;

    // Size in points.
    QSizeF size() const;

    // Template images take the tint of the view that draws them.
    bool isTemplate() const { return m_template; }
    std::optional<Color> fixedColor() const { return m_fixedColor; }
    // The image in a fixed colour: every drawn pixel takes the colour, keeping its coverage.
    Image tinted(const Color& color) const;
    // The same image drawn at another size (for thumbs redrawn at a scale).
    Image scaledTo(const QSizeF& size) const;

    // Draws into the target rectangle; `tint` colours template images.
    void draw(QPainter& painter, const QRectF& target, const Color& tint) const;
    // The image rendered to pixels at the device pixel ratio (tests, screenshots).
    QImage render(const Color& tint, double devicePixelRatio = 2.0) const;

    bool operator==(const Image& other) const;

private:
    struct Drawing;

    QString m_symbolName;
    SymbolConfiguration m_configuration;
    QImage m_bitmap;
    std::shared_ptr<const Drawing> m_drawing;
    std::optional<Color> m_fixedColor;
    std::optional<QSizeF> m_size;
    bool m_template = false;
};

namespace Symbols {

// Whether the kit has a drawing for the symbol name.
bool exists(const QString& name);
// Every symbol name the kit can draw.
QStringList names();

} // namespace Symbols
