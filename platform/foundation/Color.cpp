/*
 * Builds Color values in three ways: from fixed RGBA components, from a table of named system
 * tints with separate light and dark variants, or from a given light and dark pair. Each value
 * resolves to a QColor for the current appearance. Only system() sets a system name, and equality
 * compares names alone whenever either side has one, so a tint never equals a non-system colour
 * with the same components. The appearance comes from the test override when it is set, and
 * otherwise from the lightness of the GUI palette's window colour.
 */
#include "platform/foundation/Color.h"

#include <QGuiApplication>
#include <QPalette>
#include <array>

namespace {

struct SystemTint {
    const char16_t* name;
    QColor light;
    QColor dark;
};

const std::array<SystemTint, 10>& systemTints()
{
    static const std::array<SystemTint, 10> tints{{
        {u"systemIndigo", QColor(88, 86, 214), QColor(94, 92, 230)},
        {u"systemBlue", QColor(0, 122, 255), QColor(10, 132, 255)},
        {u"systemGreen", QColor(52, 199, 89), QColor(48, 209, 88)},
        {u"systemPurple", QColor(175, 82, 222), QColor(191, 90, 242)},
        {u"systemOrange", QColor(255, 149, 0), QColor(255, 159, 10)},
        {u"systemPink", QColor(255, 45, 85), QColor(255, 55, 95)},
        {u"systemRed", QColor(255, 59, 48), QColor(255, 69, 58)},
        {u"systemTeal", QColor(48, 176, 199), QColor(64, 200, 224)},
        {u"systemYellow", QColor(255, 204, 0), QColor(255, 214, 10)},
        {u"systemGray", QColor(142, 142, 147), QColor(142, 142, 147)},
    }};
    return tints;
}

std::optional<bool>& darkOverride()
{
    static std::optional<bool> value;
    return value;
}

} // namespace

Color Color::fixed(const QColor& rgba)
{
    Color color;
    color.m_light = rgba;
    color.m_dark = rgba;
    return color;
}

Color Color::rgb255(int red, int green, int blue)
{
    // Each component is divided by 255 and alpha is fixed at 1; for example, 88 becomes about
    // 0.345.
    return fixed(QColor::fromRgbF(float(red / 255.0), float(green / 255.0), float(blue / 255.0), 1.0f));
}

std::optional<Color> Color::system(const QString& name)
{
    for (const SystemTint& tint : systemTints()) {
        if (name == QStringView(tint.name)) {
            Color color;
            color.m_systemName = name;
            color.m_light = tint.light;
            color.m_dark = tint.dark;
            return color;
        }
    }
    return std::nullopt;
}

Color Color::systemIndigo()
{
    // The name is in the table, so system() returns a value here.
    return *system(QStringLiteral("systemIndigo"));
}

Color Color::dynamic(const QColor& light, const QColor& dark)
{
    Color color;
    color.m_light = light;
    color.m_dark = dark;
    return color;
}

Color Color::withAlphaComponent(double alpha) const
{
    // Only the two variants are copied, so the result has no system name and compares by its
    // components.
    Color color;
    color.m_light = m_light;
    color.m_dark = m_dark;
    color.m_light.setAlphaF(float(alpha));
    color.m_dark.setAlphaF(float(alpha));
    return color;
}

QColor Color::resolved() const
{
    return resolved(darkAppearance());
}

QColor Color::resolved(bool dark) const
{
    return dark ? m_dark : m_light;
}

bool Color::operator==(const Color& other) const
{
    if (isSystem() || other.isSystem()) {
        return m_systemName == other.m_systemName;
    }
    return m_light == other.m_light && m_dark == other.m_dark;
}

bool Color::darkAppearance()
{
    if (darkOverride()) {
        return *darkOverride();
    }
    // Without a QGuiApplication there is no palette to read, so the light appearance is assumed.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return false;
    }
    // A window colour whose lightness is below 128 of 255 counts as dark.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

void Color::setDarkAppearanceOverride(std::optional<bool> dark)
{
    darkOverride() = dark;
}
