#pragma once
// A colour as the program stores and passes it: one of the platform's dynamic system colours
// (which look different in light and dark appearance) or a fixed RGBA colour.
#include <QColor>
#include <QString>

class Color {
public:
    Color() = default; // fixed transparent black

    static Color fixed(const QColor& rgba);
    static Color rgb255(int red, int green, int blue); // components of 255, alpha 1

    // The dynamic system tints by name: "systemIndigo", "systemBlue", "systemGreen",
    // "systemPurple", "systemOrange", "systemPink", "systemRed", "systemTeal",
    // "systemYellow", "systemGray". An unknown name gives nullopt.
    static std::optional<Color> system(const QString& name);
    static Color systemIndigo();

    // A colour with its own light and dark variants (the label and background colours).
    static Color dynamic(const QColor& light, const QColor& dark);

    // The same colour (both variants) at the given alpha, 0 to 1. The result is no longer
    // one of the named system tints.
    Color withAlphaComponent(double alpha) const;

    bool isSystem() const { return !m_systemName.isEmpty(); }
    QString systemName() const { return m_systemName; }

    // The colour to draw with, in the current appearance (or the one asked for).
    QColor resolved() const;
    QColor resolved(bool darkAppearance) const;

    bool operator==(const Color& other) const;

    // The appearance: dark when the application's window colour is dark. Tests can force it.
    static bool darkAppearance();
    static void setDarkAppearanceOverride(std::optional<bool> dark);

private:
    QString m_systemName;
    QColor m_light;
    QColor m_dark;
};
