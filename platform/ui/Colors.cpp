/*
 * Defines the app's colour palette. Most colours are light/dark pairs resolved through
 * Color::dynamic, and the rest are fixed colours. A few palette colours can also be looked up by
 * name, and a fixed list of system tints is given in order.
 */
#include "platform/ui/Colors.h"

namespace {

Color pair(QColor light, QColor dark)
{
    return Color::dynamic(light, dark);
}

// Alpha is a fraction from 0 to 1 and defaults to opaque.
QColor rgba(int r, int g, int b, double a = 1.0)
{
    QColor c(r, g, b);
    c.setAlphaF(float(a));
    return c;
}

} // namespace

namespace Colors {

Color label() { return pair(rgba(0, 0, 0), rgba(255, 255, 255)); }
Color secondaryLabel() { return pair(rgba(60, 60, 67, 0.6), rgba(235, 235, 245, 0.6)); }
Color tertiaryLabel() { return pair(rgba(60, 60, 67, 0.3), rgba(235, 235, 245, 0.3)); }
Color systemBackground() { return pair(rgba(255, 255, 255), rgba(0, 0, 0)); }
Color secondarySystemBackground() { return pair(rgba(242, 242, 247), rgba(28, 28, 30)); }
Color tertiarySystemBackground() { return pair(rgba(255, 255, 255), rgba(44, 44, 46)); }
Color systemGroupedBackground() { return pair(rgba(242, 242, 247), rgba(0, 0, 0)); }
Color separator() { return pair(rgba(60, 60, 67, 0.29), rgba(84, 84, 88, 0.6)); }
Color clear() { return Color::fixed(rgba(0, 0, 0, 0.0)); }
Color white() { return Color::fixed(rgba(255, 255, 255)); }
Color black() { return Color::fixed(rgba(0, 0, 0)); }

Color background() { return pair(rgba(250, 250, 252), rgba(18, 18, 20)); }
Color grayInDark() { return pair(rgba(255, 255, 255), rgba(44, 44, 48)); }
Color grayInDark2() { return pair(rgba(255, 255, 255), rgba(32, 32, 36)); }

// Only "background", "grayInDark" and "grayInDark2" are known; any other name gives nullopt.
std::optional<Color> named(const QString& name)
{
    if (name == QStringLiteral("background")) {
        return background();
    }
    if (name == QStringLiteral("grayInDark")) {
        return grayInDark();
    }
    if (name == QStringLiteral("grayInDark2")) {
        return grayInDark2();
    }
    return std::nullopt;
}

// Returns ten system tints in this order, and each name is dereferenced through Color::system.
QList<Color> systemTints()
{
    QList<Color> tints;
    for (const char* name : {"systemIndigo", "systemBlue", "systemGreen", "systemPurple", "systemOrange", "systemPink",
                             "systemRed", "systemTeal", "systemYellow", "systemGray"}) {
        tints.append(*Color::system(QString::fromLatin1(name)));
    }
    return tints;
}

} // namespace Colors
