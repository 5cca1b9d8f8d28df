#include "platform/ui/Fonts.h"

#include <QFontDatabase>
#include <cmath>

namespace {

QFont::Weight qtWeight(FontWeight weight)
{
    switch (weight) {
    case FontWeight::UltraLight:
        return QFont::ExtraLight;
    case FontWeight::Thin:
        return QFont::Thin;
    case FontWeight::Light:
        return QFont::Light;
    case FontWeight::Regular:
        return QFont::Normal;
    case FontWeight::Medium:
        return QFont::Medium;
    case FontWeight::Semibold:
        return QFont::DemiBold;
    case FontWeight::Bold:
        return QFont::Bold;
    case FontWeight::Heavy:
        return QFont::ExtraBold;
    case FontWeight::Black:
        return QFont::Black;
    }
    return QFont::Normal;
}

// The font the program ships for the characters that fonts on a fresh machine lack (the
// explicit marker). Registered before the first font is made, it is among the fonts that text
// falls back on for a character the system font has no glyph for.
void registerSymbolsFont()
{
    [[maybe_unused]] static const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/VelloraphSymbols.ttf"));
}

} // namespace

namespace Fonts {

QFont system(double pointSize, FontWeight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    registerSymbolsFont();
    // Points of the screens are logical pixels, so the font is sized in pixels.
    font.setPixelSize(std::max(1, int(std::lround(pointSize))));
    font.setWeight(qtWeight(weight));
    return font;
}

QFont preferred(TextStyle style)
{
    switch (style) {
    case TextStyle::LargeTitle:
        return system(34);
    case TextStyle::Title1:
        return system(28);
    case TextStyle::Title2:
        return system(22);
    case TextStyle::Title3:
        return system(20);
    case TextStyle::Headline:
        return system(17, FontWeight::Semibold);
    case TextStyle::Body:
        return system(17);
    case TextStyle::Callout:
        return system(16);
    case TextStyle::Subheadline:
        return system(15);
    case TextStyle::Footnote:
        return system(13);
    case TextStyle::Caption1:
        return system(12);
    case TextStyle::Caption2:
        return system(11);
    }
    return system(17);
}

double pointSize(const QFont& font)
{
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
}

} // namespace Fonts
