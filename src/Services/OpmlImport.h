#pragma once
// Subscribing to the feeds of an OPML file, for both roads into it: a file opened with the
// program and a file chosen in the document picker.
#include "Model/Podcast.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

namespace OpmlImport {

using AddBatch = std::function<void(const QList<PodcastPtr>&)>;

// Reads the file on the thread pool, then reads and parses the feeds it names through a
// transfer queue of the imports' own, a few at a time, so that a list of thousands neither
// waits out its timeouts in one burst nor holds a request for every address. Only http and
// https addresses are read: a list from elsewhere must not make the program open local files
// or other schemes. Each RSS channel becomes a podcast; the podcasts reach `add` on the GUI
// thread in the file's order (an answer that comes early waits for the ones before it), in
// batches of what has arrived, at most about once a second and at once when the last feed
// has answered; only once the library files have been read (so they join the subscriptions
// on disk, never a list not read yet) and while `receiver` exists. Only a regular file of at
// most 16 MiB is read. An unreadable file (a FIFO, a device, a larger file among them), a
// document that is no XML, a skipped address and a failed feed each print a console line;
// Atom and JSON feeds add nothing.
void importFile(const QString& path, QObject* receiver, AddBatch add);

// Appends the podcasts to the subscriptions, then keeps only the first of any subscriptions
// with the same title and the same author (both absent counts as the same), in order. Saves
// nothing. The import keeps this rule of its own rather than the subscriptions' one rule
// (Subscriptions): a podcast subscribed from the directory under another title than its
// feed's stays beside the imported one.
void addSubscriptions(const QList<PodcastPtr>& podcasts);

} // namespace OpmlImport
