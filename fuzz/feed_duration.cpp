// The length of a feed item, as <itunes:duration> writes it.
#include "FuzzSupport.h"
#include "Services/FeedConversion.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(Fuzz::bytes(data, size));
    if (const std::optional<double> seconds = readFeedDuration(text)) {
        Fuzz::check(std::isfinite(*seconds) && *seconds >= 0, "a length that is negative or not finite", text);
    }
    return 0;
}
