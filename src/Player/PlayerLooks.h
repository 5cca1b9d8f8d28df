#pragma once
// The looks of the player screen that several of its parts share: the slider's thumb and
// track pictures in the user's tint, the titles and symbols of the speed and skip buttons,
// the record's diameter for a window, and the tone arm's turn about its pivot.
#include "platform/foundation/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

#include <QString>
#include <optional>

namespace PlayerLooks {

// The "thumb" picture in the tint, redrawn at `factor` times its size; null without it.
Image sliderThumb(const Color& tint, double factor);
// The "track" picture in the tint; null without it.
Image sliderTrack(const Color& tint);

// "0.5x" … "2.5x" for the nine offered speeds (exact comparison); nullopt for any other.
std::optional<QString> speedTitle(float speed);
// "gobackward.15" / "goforward.60" for 15, 30, 45 and 60 seconds; nullopt for any other.
std::optional<QString> skipSymbol(bool backward, int seconds);

// Shadow of the record: what the container's layer carries, and how far it reaches below.
constexpr double kDiscShadowOffset = 40.0;
constexpr double kDiscShadowRadius = 34.0;

// The record's diameter: the screen width less 480, made for tablets, but never more than
// fits with its shadow into the player area of a W × H view, between the top of the view and
// the slider row (at 0.73 H), and across the player's two thirds of the width.
double discDiameter(double screenWidth, double width, double height);

// A rotation of a view about its top right corner (its pivot) instead of its centre.
Transform turnedAboutTopRight(const QSizeF& size, double radians);

} // namespace PlayerLooks
