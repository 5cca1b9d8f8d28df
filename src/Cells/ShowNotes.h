#pragma once
// The show notes of an episode (markup of unknown origin) as the details row draws them,
// apart from the widgets, so that code without a GUI application can run the same conversion.
#include "platform/ui/StyledText.h"

namespace ShowNotes {

// Line breaks doubled, "<br />" as two line breaks and any other line-break tag as one;
// anchors and the web addresses found get the link attributes (also while touched), and the
// whole text the base attributes.
StyledText styledText(const QString& description, const TextAttributes& link, const TextAttributes& base);

} // namespace ShowNotes
