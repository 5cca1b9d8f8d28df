#pragma once
// The feed addresses an OPML subscription list names.
#include <QByteArray>
#include <QList>
#include <QUrl>
#include <optional>

// Every "xmlUrl" (its name in any case) of the elements under <body>, at any depth, in document order (folders
// of folders included; an address named twice comes twice). Attributes that are empty or
// form no URL are skipped. nullopt, with one console line, when the bytes are no
// well-formed XML; an empty list when there is no <body>.
std::optional<QList<QUrl>> opmlFeedURLs(const QByteArray& data);
