#include "platform/net/XmlRecovery.h"

#include <QByteArray>
#include <climits>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <mutex>
#include <string>

namespace {

// Recover past faults, never touch the network, report nothing to stderr, and read the
// bytes as UTF-8 whatever the declaration says (they were converted before). Entity
// substitution, DTD loading and XML_PARSE_HUGE stay off: no entity is expanded and the
// nesting limit (256 levels) stops documents built to exhaust memory.
constexpr int parseOptions = XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING
                           | XML_PARSE_IGNORE_ENC;

// The end of the CDATA section or comment that starts at `pos`, or -1 when none starts there.
qsizetype literalSectionEnd(QByteArrayView text, qsizetype pos)
{
    static constexpr struct {
        QByteArrayView opener;
        QByteArrayView closer;
    } sections[] = {{"<![CDATA[", "]]>"}, {"<!--", "-->"}};
    for (const auto& section : sections) {
        if (text.sliced(pos).startsWith(section.opener)) {
            const qsizetype close = text.indexOf(section.closer, pos + section.opener.size());
            return close < 0 ? text.size() : close + section.closer.size();
        }
    }
    return -1;
}

// Every "&" outside CDATA sections and comments written as "&#38;", so that libxml2 hands
// back each text as it stands in the document. Its own decoding drops what it does not
// know (an HTML entity such as "&nbsp;" without a DTD, the bare "&" of "?a=1&b=2"), while
// the fast reading keeps those for the feed reader to decode. A character reference,
// because after the first fault libxml2 drops even "&amp;".
QByteArray withReferencesKept(QByteArrayView text)
{
    QByteArray out;
    out.reserve(text.size() + text.size() / 16);
    qsizetype copied = 0;
    qsizetype pos = 0;
    while (pos < text.size()) {
        if (text[pos] == '&') {
            out.append(text.sliced(copied, pos - copied)).append("&#38;");
            copied = ++pos;
        } else if (const qsizetype end = text[pos] == '<' ? literalSectionEnd(text, pos) : -1; end >= 0) {
            pos = end;
        } else {
            ++pos;
        }
    }
    return out.append(text.sliced(copied));
}

const char* chars(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

std::string qualifiedName(const xmlChar* name, const xmlNs* ns)
{
    return ns && ns->prefix ? std::string(chars(ns->prefix)) + ':' + chars(name) : std::string(chars(name));
}

// The copy of one element (with its namespace declarations and attributes), text or CDATA
// node under `parent`; an empty node for anything else (comments, processing instructions).
pugi::xml_node appendCopy(pugi::xml_node parent, const xmlNode* node)
{
    switch (node->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE: {
        pugi::xml_node text = parent.append_child(node->type == XML_TEXT_NODE ? pugi::node_pcdata : pugi::node_cdata);
        text.set_value(node->content ? chars(node->content) : "");
        return text;
    }
    case XML_ELEMENT_NODE:
        break;
    default:
        return {};
    }
    pugi::xml_node element = parent.append_child(qualifiedName(node->name, node->ns).c_str());
    for (const xmlNs* ns = node->nsDef; ns; ns = ns->next) {
        const std::string name = ns->prefix ? "xmlns:" + std::string(chars(ns->prefix)) : std::string("xmlns");
        element.append_attribute(name.c_str()).set_value(ns->href ? chars(ns->href) : "");
    }
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
        xmlChar* value = xmlNodeListGetString(node->doc, attribute->children, 1);
        element.append_attribute(qualifiedName(attribute->name, attribute->ns).c_str()).set_value(value ? chars(value) : "");
        xmlFree(value);
    }
    return element;
}

// Copies the tree below `root` without recursion (the nesting limit keeps it shallow, but
// a walk needs no stack either way).
void copyTree(const xmlNode* root, pugi::xml_document& out)
{
    const xmlNode* node = root;
    pugi::xml_node parent = out;
    while (node) {
        const pugi::xml_node copy = appendCopy(parent, node);
        if (node->type == XML_ELEMENT_NODE && node->children) {
            parent = copy;
            node = node->children;
            continue;
        }
        while (node != root && !node->next) {
            node = node->parent;
            parent = parent.parent();
        }
        node = node == root ? nullptr : node->next;
    }
}

} // namespace

bool XmlRecovery::read(QByteArrayView utf8Document, pugi::xml_document& out)
{
    // libxml2 sets up its global tables once, before any thread parses.
    static std::once_flag initialised;
    std::call_once(initialised, xmlInitParser);

    xmlDocPtr document = nullptr;
    {
        const QByteArray protectedText = withReferencesKept(utf8Document);
        if (protectedText.size() > INT_MAX) {
            return false;
        }
        document = xmlReadMemory(protectedText.constData(), int(protectedText.size()), nullptr, "UTF-8", parseOptions);
    }
    const xmlNode* root = document ? xmlDocGetRootElement(document) : nullptr;
    if (root) {
        copyTree(root, out);
    }
    xmlFreeDoc(document);
    return root != nullptr;
}
