#pragma once
// The second reading of an XML document that the fast parser could not read to its end: a
// mis-nested tag in one description, a start tag left out. libxml2's recovering parser
// reads past such faults the way lenient feed readers do; its tree is copied into a pugixml
// document so that the one feed reader serves both readings.
#include <QByteArrayView>
#include <pugixml.hpp>

namespace XmlRecovery {

// Reads the UTF-8 document (whatever encoding its declaration names) into `out`, which
// must be empty. References are left undecoded in texts and attribute values, as the fast
// reading leaves them, so the callers decode both readings alike. No network, no DTD, no
// entity substitution, and libxml2's nesting limit holds. false when nothing usable is
// left (no root element).
bool read(QByteArrayView utf8Document, pugi::xml_document& out);

} // namespace XmlRecovery
