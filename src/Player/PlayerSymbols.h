#pragma once
// The symbols of the transport buttons: drawn in the label colour at a given alpha, in their
// own colours rather than as templates.
#include "platform/ui/Colors.h"
#include "platform/ui/Image.h"

#include <optional>

namespace PlayerSymbols {

inline constexpr SymbolConfiguration playConfiguration{34, SymbolWeight::Regular};
inline constexpr SymbolConfiguration skipConfiguration{26, SymbolWeight::Regular};

// A symbol tinted with the label colour; a null image when the kit has no such symbol.
inline Image labelSymbol(const QString& name, SymbolConfiguration configuration, double alpha)
{
    const Image symbol = Image::systemSymbol(name, configuration);
    return symbol.isNull() ? Image() : symbol.tinted(Colors::label().withAlphaComponent(alpha));
}

// "gobackward.N" or "goforward.N"; only the intervals 15, 30, 45 and 60 have a symbol.
inline std::optional<QString> skipSymbolName(bool forward, int seconds)
{
    if (seconds != 15 && seconds != 30 && seconds != 45 && seconds != 60) {
        return std::nullopt;
    }
    return (forward ? QStringLiteral("goforward.") : QStringLiteral("gobackward.")) + QString::number(seconds);
}

} // namespace PlayerSymbols
