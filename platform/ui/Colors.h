#pragma once
// The system colours in light and dark variants (the variant follows the desktop palette,
// see Color::darkAppearance), the application's named colours and the system tints.
#include "platform/foundation/Color.h"

#include <QList>
#include <optional>

namespace Colors {

Color label();
Color secondaryLabel();
Color tertiaryLabel();
Color systemBackground();
Color secondarySystemBackground();
Color tertiarySystemBackground();
Color systemGroupedBackground();
Color separator();
Color clear();
Color white();
Color black();

// The application's named colours: "background" (screens, bars, tables), "grayInDark" and
// "grayInDark2" (buttons and rows). An unknown name gives nullopt.
std::optional<Color> named(const QString& name);
Color background();
Color grayInDark();
Color grayInDark2();

// The ten system tints, indigo first.
QList<Color> systemTints();

} // namespace Colors
