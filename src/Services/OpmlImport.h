#pragma once
// Subscribing to the feeds of an OPML file, for both roads into it: a file opened with the
// program and a file chosen in the document picker.
#include "Model/Podcast.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

namespace OpmlImport {

// Reads the file on the thread pool and starts a read and parse of every feed it names, all
// at once. Only http and https addresses are read: a list from elsewhere must not make the
// program open local files or other schemes. Each RSS channel becomes a podcast that reaches
// `add` on the GUI thread, once the library files have been read (so it joins the
// subscriptions on disk, never a list not read yet) and while `receiver` exists; channels
// arrive in the order their feeds finish. Only a regular file of at most 16 MiB is read. An
// unreadable file (a FIFO, a device, a larger file among them), a document that is no XML, a
// skipped address and a failed feed each print a console line; Atom and JSON feeds add nothing.
void importFile(const QString& path, QObject* receiver, std::function<void(const PodcastPtr&)> add);

// Appends the podcast to the subscriptions, then keeps only the first of any subscriptions
// with the same title and the same author (both absent counts as the same), in order. Saves
// nothing.
void addSubscription(const PodcastPtr& podcast);

} // namespace OpmlImport
