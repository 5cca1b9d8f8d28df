#include "platform/net/XmlRecovery.h"

#include <QByteArray>
#include <charconv>
#include <climits>
#include <libxml/parser.h>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Recover past faults, never touch the network, report nothing to stderr, and read the
// bytes as UTF-8 whatever the declaration says (they were converted before). Entity
// substitution, DTD loading and XML_PARSE_HUGE stay off: no entity is expanded and the
// nesting limit (256 levels) stops documents built to exhaust memory.
constexpr int parseOptions = XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING
                           | XML_PARSE_IGNORE_ENC;

// A CDATA section or a comment: its text and where it ends in the document, at its end
// (or the document's, when it is not closed).
struct LiteralSection {
    enum Kind { Cdata, Comment } kind;
    QByteArrayView text;
    qsizetype end;
};

// The CDATA section or comment that starts at `pos`, if one does.
std::optional<LiteralSection> literalSection(QByteArrayView text, qsizetype pos)
{
    static constexpr struct {
        LiteralSection::Kind kind;
        QByteArrayView opener;
        QByteArrayView closer;
    } sections[] = {{LiteralSection::Cdata, "<![CDATA[", "]]>"}, {LiteralSection::Comment, "<!--", "-->"}};
    for (const auto& section : sections) {
        if (text.sliced(pos).startsWith(section.opener)) {
            const qsizetype start = pos + section.opener.size();
            const qsizetype close = text.indexOf(section.closer, start);
            if (close < 0) {
                return LiteralSection{section.kind, text.sliced(start), text.size()};
            }
            return LiteralSection{section.kind, text.sliced(start, close - start), close + section.closer.size()};
        }
    }
    return std::nullopt;
}

// Where the `closer` after `from` ends, or -1 when there is none.
qsizetype endOf(QByteArrayView text, qsizetype from, QByteArrayView closer)
{
    const qsizetype close = text.indexOf(closer, from);
    return close < 0 ? -1 : close + closer.size();
}

// Where the DOCTYPE that starts at `pos` ends, or -1 when it is never closed: at its ">",
// past its quoted strings and its internal subset, in whose comments and processing
// instructions quotes and "]" stand for nothing.
qsizetype doctypeEnd(QByteArrayView text, qsizetype pos)
{
    bool inSubset = false;
    for (pos += QByteArrayView("<!DOCTYPE").size(); pos >= 0 && pos < text.size();) {
        const char c = text[pos];
        if (c == '"' || c == '\'') {
            pos = endOf(text, pos + 1, QByteArrayView(&c, 1));
        } else if (inSubset && text.sliced(pos).startsWith("<!--")) {
            pos = endOf(text, pos + 4, "-->");
        } else if (inSubset && text.sliced(pos).startsWith("<?")) {
            pos = endOf(text, pos + 2, "?>");
        } else if (c == '>' && !inSubset) {
            return pos + 1;
        } else {
            if (c == '[' || c == ']') {
                inSubset = c == '[';
            }
            ++pos;
        }
    }
    return -1;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The characters that start and continue names, as the fast reading tells them apart.
bool isNameStart(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':' || u >= 0x80;
}

bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// The text with each CR LF and each CR on its own read as LF, as XML reads line ends.
std::string withLineEndsAsLf(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
        } else if (i + 1 == text.size() || text[i + 1] != '\n') {
            out += '\n';
        }
    }
    return out;
}

// What libxml2 reads in the document's place, and the attribute values and CDATA sections
// (their texts in the document) it stands for.
struct Prepared {
    QByteArray text;
    std::vector<std::string> attributeValues;
    std::vector<QByteArrayView> cdataSections;
};

// An attribute value stands in libxml2's text as "&#60;" and its number, which libxml2 hands
// back as "<" and the number: no value it reads itself can hold a "<".
constexpr char placeholderMark = '<';

// Writes the attributes of the start tag whose name ends at `pos` as the fast reading reads
// them: after white space a name, "=" and a value to its matching quote, which ends the tag's
// text or is followed by white space. Each value is kept as it stands (line ends as XML
// reads them) and libxml2 reads a placeholder in its place: a "<" or a control character in
// a value, which the fast reading keeps, would end libxml2's reading there. Stops before the
// first thing that is not such an attribute, which is left to the scan of the text. Returns
// where it stopped.
qsizetype writeAttributes(QByteArrayView text, qsizetype pos, Prepared& out)
{
    const qsizetype size = text.size();
    const auto skipSpace = [&](qsizetype p) {
        while (p < size && isSpace(text[p])) {
            ++p;
        }
        return p;
    };
    while (true) {
        qsizetype p = skipSpace(pos);
        if (p == pos || p == size || !isNameStart(text[p])) {
            return pos;
        }
        while (p < size && isNameChar(text[p])) {
            ++p;
        }
        p = skipSpace(p);
        if (p == size || text[p] != '=') {
            return pos;
        }
        p = skipSpace(p + 1);
        if (p == size || (text[p] != '"' && text[p] != '\'')) {
            return pos;
        }
        const char quote = text[p];
        const qsizetype close = text.indexOf(quote, p + 1);
        if (close < 0 || (close + 1 < size && !isSpace(text[close + 1]) && text[close + 1] != '/' && text[close + 1] != '>')) {
            return pos;
        }
        const QByteArrayView value = text.sliced(p + 1, close - p - 1);
        out.text.append(text.sliced(pos, p + 1 - pos)).append("&#60;").append(QByteArray::number(qsizetype(out.attributeValues.size())));
        out.text.append(quote);
        out.attributeValues.push_back(withLineEndsAsLf(std::string_view(value.data(), size_t(value.size()))));
        pos = close + 1;
    }
}

// The document as libxml2 is to read it. Every "&" outside CDATA sections, comments and
// attribute values is written as "&#38;", so that libxml2 hands back each text as it stands
// in the document. Its own decoding drops what it does not know (an HTML entity such as
// "&nbsp;" without a DTD, the bare "&" of "?a=1&b=2"), while the fast reading keeps those for
// the feed reader to decode. A character reference, because after the first fault libxml2
// drops even "&amp;". Likewise the ">" of a "]]>" in text, before which libxml2 drops the text.
// The attribute values of start tags are kept aside (writeAttributes), and so is each CDATA
// section, which libxml2 reads as its number: a control character or U+FFFE in one, which the
// fast reading keeps, would end libxml2's reading there. A comment is read empty, as the
// fast reading drops it, for the same reason. The DOCTYPE is left out, as the fast reading
// uses nothing it declares (no entity, no default attribute value): libxml2 reads it on its
// own terms, under which the internal subset may end nowhere (a comment ends at "<!-->", a
// quote or a "<!--" in an instruction opens what never closes) and a literal without SYSTEM
// before it stops the reading, and the rest of the document would be lost. Processing
// instructions go to libxml2 as they stand. What looks like a section inside one or inside
// the DOCTYPE is none: a "<!--" in a stylesheet's title or an entity's value would otherwise
// take in the document up to the next "-->" anywhere. An instruction or a DOCTYPE that is
// never closed is scanned as the text around it is.
Prepared prepared(QByteArrayView text)
{
    Prepared out;
    out.text.reserve(text.size() + text.size() / 16);
    qsizetype copied = 0;
    qsizetype pos = 0;
    // After a processing instruction that is never closed none is, and a document has one
    // DOCTYPE: looking no further for them keeps the scan linear.
    bool instructionsClose = true;
    bool doctypeLookedFor = false;
    while (pos < text.size()) {
        if (text[pos] == '&') {
            out.text.append(text.sliced(copied, pos - copied)).append("&#38;");
            copied = ++pos;
        } else if (text[pos] == ']' && text.sliced(pos).startsWith("]]>")) {
            out.text.append(text.sliced(copied, pos + 2 - copied)).append("&#62;");
            copied = pos += 3;
        } else if (text[pos] != '<') {
            ++pos;
        } else if (instructionsClose && text.sliced(pos).startsWith("<?")) {
            const qsizetype end = endOf(text, pos + 2, "?>");
            instructionsClose = end >= 0;
            pos = instructionsClose ? end : pos + 1;
        } else if (!doctypeLookedFor && text.sliced(pos).startsWith("<!DOCTYPE")) {
            doctypeLookedFor = true;
            if (const qsizetype end = doctypeEnd(text, pos); end >= 0) {
                out.text.append(text.sliced(copied, pos - copied));
                copied = pos = end;
            } else {
                ++pos;
            }
        } else if (const std::optional<LiteralSection> section = literalSection(text, pos)) {
            out.text.append(text.sliced(copied, pos - copied));
            if (section->kind == LiteralSection::Cdata) {
                out.text.append("<![CDATA[").append(QByteArray::number(qsizetype(out.cdataSections.size()))).append("]]>");
                out.cdataSections.push_back(section->text);
            } else {
                out.text.append("<!---->");
            }
            copied = pos = section->end;
        } else if (pos + 1 < text.size() && isNameStart(text[pos + 1])) {
            pos += 2;
            while (pos < text.size() && isNameChar(text[pos])) {
                ++pos;
            }
            out.text.append(text.sliced(copied, pos - copied));
            copied = pos = writeAttributes(text, pos, out);
        } else {
            ++pos;
        }
    }
    out.text.append(text.sliced(copied));
    return out;
}

const char* chars(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

// The item of `kept` whose number the text is, if it is one.
template <typename Item>
const Item* numbered(std::string_view text, const std::vector<Item>& kept)
{
    size_t index = 0;
    const auto [last, status] = std::from_chars(text.data(), text.data() + text.size(), index);
    return status == std::errc() && last == text.data() + text.size() && index < kept.size() ? &kept[index] : nullptr;
}

// An attribute value as it stands in the document: the value kept aside for a placeholder;
// else, for a value the fast reading could not read either, libxml2's. Without entity
// substitution libxml2 hands back each "&#38;" of an attribute value as written, so every "&"
// it holds begins one that `prepared` wrote for an "&" of the document.
std::string attributeText(const xmlChar* begin, const xmlChar* end, const std::vector<std::string>& keptValues)
{
    const std::string_view value(chars(begin), size_t(end - begin));
    if (!value.empty() && value.front() == placeholderMark) {
        if (const std::string* kept = numbered(value.substr(1), keptValues)) {
            return *kept;
        }
    }
    constexpr std::string_view written = "&#38;";
    std::string text;
    text.reserve(value.size());
    size_t copied = 0;
    for (size_t found = value.find(written); found != std::string_view::npos; found = value.find(written, copied)) {
        text.append(value.substr(copied, found - copied)).append(1, '&');
        copied = found + written.size();
    }
    return text.append(value.substr(copied));
}

std::string qualifiedName(const xmlChar* localName, const xmlChar* prefix)
{
    return prefix ? std::string(chars(prefix)) + ':' + chars(localName) : std::string(chars(localName));
}

// Builds the pugixml tree from libxml2's events as it reads, without a libxml2 tree in
// between. Recovering, libxml2 still sends one end per end tag it reads, closing the
// element it is in, so the events nest as its own tree would.
class TreeBuilder {
public:
    TreeBuilder(pugi::xml_document& document, const Prepared& prepared)
        : m_current(document)
        , m_attributeValues(prepared.attributeValues)
        , m_cdataSections(prepared.cdataSections)
    {
    }

    static xmlSAXHandler handler()
    {
        xmlSAXHandler sax{};
        sax.initialized = XML_SAX2_MAGIC;
        sax.startElementNs = &TreeBuilder::startElement;
        sax.endElementNs = &TreeBuilder::endElement;
        sax.characters = &TreeBuilder::characters;
        sax.ignorableWhitespace = &TreeBuilder::characters;
        sax.cdataBlock = &TreeBuilder::cdata;
        // Comments and processing instructions part texts, as in the fast reading.
        sax.comment = [](void* context, const xmlChar*) { of(context).finish(); };
        sax.processingInstruction = [](void* context, const xmlChar*, const xmlChar*) { of(context).finish(); };
        return sax;
    }

    // Places the text read since the last element event or comment. Text of nothing but
    // white space outside CDATA goes, as the fast reading drops it, so that both readings
    // give one tree.
    void finish()
    {
        if (!m_text.empty()) {
            if (m_textType == pugi::node_cdata || m_text.find_first_not_of(" \t\r\n") != std::string::npos) {
                m_current.append_child(m_textType).set_value(m_text.data(), m_text.size());
            }
            m_text.clear();
        }
    }

private:
    static TreeBuilder& of(void* context) { return *static_cast<TreeBuilder*>(context); }

    static void startElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar*,
                             int namespaceCount, const xmlChar** namespaces, int attributeCount, int,
                             const xmlChar** attributes)
    {
        TreeBuilder& builder = of(context);
        builder.finish();
        pugi::xml_node element = builder.m_current.append_child(qualifiedName(localName, prefix).c_str());
        // The namespace declarations stay attributes, as the fast reading sees them.
        for (int i = 0; i < namespaceCount; ++i) {
            const xmlChar* declaredPrefix = namespaces[2 * i];
            const xmlChar* uri = namespaces[2 * i + 1];
            const std::string name = declaredPrefix ? "xmlns:" + std::string(chars(declaredPrefix)) : std::string("xmlns");
            const std::string value = uri ? attributeText(uri, uri + xmlStrlen(uri), builder.m_attributeValues) : std::string();
            element.append_attribute(name.c_str()).set_value(value.data(), value.size());
        }
        // Five pointers per attribute: local name, prefix, URI, value start and value end.
        for (int i = 0; i < attributeCount; ++i) {
            const xmlChar* const* attribute = attributes + 5 * i;
            const std::string value = attributeText(attribute[3], attribute[4], builder.m_attributeValues);
            element.append_attribute(qualifiedName(attribute[0], attribute[1]).c_str()).set_value(value.data(), value.size());
        }
        builder.m_current = element;
    }

    static void endElement(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
    {
        TreeBuilder& builder = of(context);
        builder.finish();
        if (builder.m_current.type() == pugi::node_element) {
            builder.m_current = builder.m_current.parent();
        }
    }

    // Text arrives in pieces (a few hundred bytes, and one per reference); it is gathered
    // so that a long text becomes one node without being copied over and over.
    static void characters(void* context, const xmlChar* text, int length)
    {
        of(context).append(pugi::node_pcdata, std::string_view(chars(text), size_t(length)));
    }
    // A CDATA section comes as its number (see `prepared`), for its text as it stands in the
    // document, line ends and all; the fast reading reads its line ends as XML does.
    static void cdata(void* context, const xmlChar* text, int length)
    {
        TreeBuilder& builder = of(context);
        if (const QByteArrayView* section = numbered(std::string_view(chars(text), size_t(length)), builder.m_cdataSections)) {
            builder.append(pugi::node_cdata, withLineEndsAsLf(std::string_view(section->data(), size_t(section->size()))));
        }
    }

    void append(pugi::xml_node_type type, std::string_view text)
    {
        if (type != m_textType) {
            finish();
            m_textType = type;
        }
        m_text.append(text);
    }

    pugi::xml_node m_current;
    const std::vector<std::string>& m_attributeValues;
    const std::vector<QByteArrayView>& m_cdataSections;
    std::string m_text;
    pugi::xml_node_type m_textType = pugi::node_pcdata;
};

} // namespace

bool XmlRecovery::read(QByteArrayView utf8Document, pugi::xml_document& out)
{
    // libxml2 sets up its global tables once, before any thread parses.
    static std::once_flag initialised;
    std::call_once(initialised, xmlInitParser);

    const Prepared document = prepared(utf8Document);
    const QByteArray& text = document.text;
    if (text.size() > INT_MAX) {
        return false;
    }
    TreeBuilder builder(out, document);
    xmlSAXHandler sax = TreeBuilder::handler();
    xmlParserCtxtPtr context = xmlCreatePushParserCtxt(&sax, &builder, nullptr, 0, nullptr);
    if (!context) {
        return false;
    }
    xmlCtxtUseOptions(context, parseOptions);
    // The whole document as one last chunk: libxml2 then reads it as it would from memory.
    xmlParseChunk(context, text.constData(), int(text.size()), 1);
    // A DOCTYPE with declarations makes libxml2 start a document of its own to hold them,
    // which freeing the context leaves behind.
    if (context->myDoc) {
        xmlFreeDoc(context->myDoc);
        context->myDoc = nullptr;
    }
    xmlFreeParserCtxt(context);
    builder.finish();
    return bool(out.document_element());
}
