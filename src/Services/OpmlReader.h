#pragma once
// The feed addresses an OPML subscription list names.
#include <QByteArray>
#include <QStringList>
#include <optional>

// Every "xmlUrl" (its name in any case) of the elements under <body>, at any depth, in document
// order (folders of folders included; an address named twice comes twice), as the file writes
// it: each one urlFromString reads as a URL, but a list of hundreds of thousands takes a third
// of the memory as text that it takes as URLs. Attributes that are empty or form no URL are
// skipped. nullopt, with one console line, when the bytes are no well-formed XML; an empty
// list when there is no <body>. The bytes are parsed in place.
std::optional<QStringList> opmlFeedURLs(QByteArray data);
