#pragma once
// The share sheet: what the desktop can do with a file handed on from the program. It is an
// action sheet with "Copy" (the file, to paste into a file manager or a message), "Save As…"
// (a copy chosen with the file dialog), "Open" (with the default program for its type) and
// "Dismiss". A text (an address) is shared by TextShareSheet.
#include "platform/ui/AlertController.h"

#include <QList>
#include <QUrl>

class ShareSheet : public AlertController {
    Q_OBJECT
public:
    // The local files to share; the entries act on all of them ("Save As…" on the first).
    explicit ShareSheet(QList<QUrl> activityItems, QObject* parent = nullptr);

    QList<QUrl> activityItems() const { return m_items; }

    // What the entries do.
    void copyToClipboard() const;
    // Writes a copy of the first file to the destination, whole or not at all.
    bool saveCopy(const QString& destination, QString* error = nullptr) const;
    void openWithDefaultApplication() const;

private:
    void saveWithDialog() const;

    QList<QUrl> m_items;
};

// The share sheet of a text, such as an episode's or a feed's address: "Copy" (the text, to
// paste anywhere), "Open" (only for a web address: in the browser) and "Dismiss".
class TextShareSheet : public AlertController {
    Q_OBJECT
public:
    explicit TextShareSheet(QString text, QObject* parent = nullptr);

    QString text() const { return m_text; }
    void copyToClipboard() const;

private:
    QString m_text;
};
