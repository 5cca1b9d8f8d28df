// The publication date of a feed item, as the feed writes it.
#include "FuzzSupport.h"
#include "Services/FeedConversion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(Fuzz::bytes(data, size));
    if (const std::optional<QDateTime> date = readFeedDate(text)) {
        Fuzz::check(date->isValid(), "an invalid date read as a date", text);
    }
    return 0;
}
