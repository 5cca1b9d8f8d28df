#include "Services/OpmlReader.h"

#include "platform/foundation/Console.h"
#include "platform/net/UrlText.h"

#include <pugixml.hpp>

namespace {

// The feed address attribute, whatever the case of its name: some services write "xmlURL".
pugi::xml_attribute xmlUrlOf(pugi::xml_node outline)
{
    for (const pugi::xml_attribute attribute : outline.attributes()) {
        if (QByteArrayView(attribute.name()).compare("xmlUrl", Qt::CaseInsensitive) == 0) {
            return attribute;
        }
    }
    return {};
}

} // namespace

std::optional<QStringList> opmlFeedURLs(QByteArray data)
{
    pugi::xml_document document;
    // In place: a file at its size limit is not held twice.
    const pugi::xml_parse_result parsed = document.load_buffer_inplace(data.data(), size_t(data.size()));
    if (!parsed) {
        Console::print(QStringLiteral("The OPML file is no well-formed XML: %1 (at byte %2)")
                           .arg(QString::fromUtf8(parsed.description()))
                           .arg(parsed.offset));
        return std::nullopt;
    }
    QStringList urls;
    const pugi::xml_node body = document.document_element().child("body");
    // Walk the elements under <body> in document order without recursion, so that no
    // nesting depth can exhaust the stack.
    pugi::xml_node node = body.first_child();
    while (node) {
        if (const pugi::xml_attribute xmlUrl = xmlUrlOf(node)) {
            if (QString address = QString::fromUtf8(xmlUrl.value()); urlFromString(address)) {
                urls.append(std::move(address));
            }
        }
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && node != body && !node.next_sibling()) {
            node = node.parent();
        }
        node = node && node != body ? node.next_sibling() : pugi::xml_node();
    }
    return urls;
}
