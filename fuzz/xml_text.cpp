// The text helpers under the feed and OPML readers: entity decoding, charset names and the
// conversion of a document to UTF-8.
#include "FuzzSupport.h"
#include "platform/net/XmlText.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string decoded;
    XmlText::appendDecoded(text, decoded);
    if (text.find('&') == std::string_view::npos) {
        Fuzz::check(decoded == text, "a text without references changed by decoding");
    }
    const QByteArray bytes = Fuzz::bytes(data, size);
    (void)XmlText::toUtf8Document(bytes, XmlText::charsetOfContentType(bytes.left(64)));
    return 0;
}
