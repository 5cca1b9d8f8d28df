#pragma once
// Text styles and system fonts, sized in points (one point is one logical pixel).
#include <QFont>

enum class TextStyle { LargeTitle, Title1, Title2, Title3, Headline, Body, Callout, Subheadline, Footnote, Caption1, Caption2 };

enum class FontWeight { UltraLight, Thin, Light, Regular, Medium, Semibold, Bold, Heavy, Black };

namespace Fonts {

// The font of a text style (the platform's default sizes; headline is semibold).
QFont preferred(TextStyle style);
// The system font at a point size and weight; characters it lacks are drawn from the
// program's symbols font where that has them.
QFont system(double pointSize, FontWeight weight = FontWeight::Regular);
// The point size of a font made here.
double pointSize(const QFont& font);

} // namespace Fonts
