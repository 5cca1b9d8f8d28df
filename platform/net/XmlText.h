#pragma once
// Helpers for reading the text of XML documents from the web, which are often not quite
// well-formed: character references and HTML named entities decoded by hand (unknown ones
// stay as literal text), and documents in other encodings brought to UTF-8 first.
#include <QByteArray>
#include <QByteArrayView>
#include <string>
#include <string_view>

namespace XmlText {

// Decodes "&name;" (the XML five and the HTML 4 named entities), "&#NNN;" and "&#xHH;"
// into UTF-8. Anything else after "&" is kept as it stands, so an unknown entity or a
// bare ampersand survives as literal text. Each reference is decoded once, never again.
void appendDecoded(std::string_view text, std::string& out);

// The charset named by a Content-Type header value ("text/xml; charset=ISO-8859-1"),
// or empty.
QByteArray charsetOfContentType(QByteArrayView contentType);

// The XML document as UTF-8 without a byte-order mark. The encoding is taken from the
// byte-order mark, else from the encoding of the XML declaration, else from the charset
// the server named; UTF-16 without a mark is recognised by its first characters. Unknown
// encodings are read as UTF-8. The declaration itself is left in place.
QByteArray toUtf8Document(QByteArray bytes, QByteArrayView servedCharset = {});

} // namespace XmlText
