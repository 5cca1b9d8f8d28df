#pragma once
// The symbols of the transport buttons: drawn in the label colour at a given alpha, in their
// own colours rather than as templates.
#include "platform/ui/Colors.h"
#include "platform/ui/Image.h"

namespace PlayerSymbols {

inline constexpr SymbolConfiguration playConfiguration{34, SymbolWeight::Regular};
inline constexpr SymbolConfiguration skipConfiguration{26, SymbolWeight::Regular};

// A symbol tinted with the label colour; a null image when the kit has no such symbol.
inline Image labelSymbol(const QString& name, SymbolConfiguration configuration, double alpha)
{
    const Image symbol = Image::systemSymbol(name, configuration);
    return symbol.isNull() ? Image() : symbol.tinted(Colors::label().withAlphaComponent(alpha));
}

} // namespace PlayerSymbols
