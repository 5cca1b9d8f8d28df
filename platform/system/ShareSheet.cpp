/*
 * Builds the two action sheets and carries out their entries. The file sheet copies its URLs to
 * the clipboard, saves a copy of the first file through a file dialog, or opens each file with the
 * desktop. The text sheet copies the text and, for a web address, opens it in the browser. Entry
 * handlers capture the sheet and run its own members when chosen.
 */
#include "platform/system/ShareSheet.h"

#include "platform/foundation/Console.h"
#include "platform/foundation/FileStorage.h"
#include "platform/foundation/Localization.h"
#include "platform/system/Browser.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QStandardPaths>

namespace {

Image symbol(const char* name)
{
    // Every entry icon is the named system symbol at size 17 with regular weight.
    return Image::systemSymbol(QString::fromLatin1(name), {17, SymbolWeight::Regular});
}

} // namespace

ShareSheet::ShareSheet(QList<QUrl> activityItems, QObject* parent)
    : AlertController(std::nullopt, std::nullopt, Style::ActionSheet, parent)
    , m_items(std::move(activityItems))
{
    addAction(AlertAction(Localization::tr("Copy"), AlertAction::Style::Default, [this] { copyToClipboard(); },
                          symbol("doc"), Qt::AlignLeft));
    addAction(AlertAction(Localization::tr("Save As…"), AlertAction::Style::Default, [this] { saveWithDialog(); },
                          symbol("arrow.down.doc"), Qt::AlignLeft));
    addAction(AlertAction(Localization::tr("Open"), AlertAction::Style::Default, [this] { openWithDefaultApplication(); },
                          symbol("square.and.arrow.up"), Qt::AlignLeft));
    addAction(AlertAction(Localization::tr("Dismiss"), AlertAction::Style::Cancel, {}));
}

void ShareSheet::copyToClipboard() const
{
    // The clipboard takes ownership of this data once setMimeData is called, so it is not deleted
    // here.
    auto* data = new QMimeData;
    data->setUrls(m_items);
    QStringList paths;
    QByteArray copiedFiles = "copy";
    // For two files, the text form is their two local paths on separate lines. The file-manager
    // form is "copy" followed by each encoded URL on its own line.
    for (const QUrl& item : m_items) {
        paths.append(item.toLocalFile());
        copiedFiles += '\n' + item.toEncoded();
    }
    data->setText(paths.join(QLatin1Char('\n')));
    // The form the desktop's file managers paste files from.
    data->setData(QStringLiteral("x-special/gnome-copied-files"), copiedFiles);
    QGuiApplication::clipboard()->setMimeData(data);
}

bool ShareSheet::saveCopy(const QString& destination, QString* error) const
{
    // An empty list fails with a message and copies nothing; otherwise only the first file is
    // copied.
    if (m_items.isEmpty()) {
        if (error) {
            *error = QStringLiteral("nothing to save");
        }
        return false;
    }
    return FileStorage::copyFileAtomically(m_items.first().toLocalFile(), destination, error);
}

void ShareSheet::openWithDefaultApplication() const
{
    for (const QUrl& item : m_items) {
        // A file that cannot be opened is reported on the console, and the remaining files are
        // still tried.
        if (!QDesktopServices::openUrl(item)) {
            Console::print(QStringLiteral("Cannot open ") + item.toLocalFile());
        }
    }
}

void ShareSheet::saveWithDialog() const
{
    if (m_items.isEmpty()) {
        return;
    }
    // The dialog proposes the first file's name in the movies folder, or in the home folder when
    // the system reports no movies folder.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    const QString name = QFileInfo(m_items.first().toLocalFile()).fileName();
    const QString destination = QFileDialog::getSaveFileName(nullptr, Localization::tr("Save As…"),
                                                             QDir(folder.isEmpty() ? QDir::homePath() : folder).filePath(name));
    QString error;
    // An empty destination means the dialog was cancelled, so nothing is saved or printed.
    if (!destination.isEmpty() && !saveCopy(destination, &error)) {
        Console::print(QStringLiteral("Cannot save %1: %2").arg(destination, error));
    }
}

TextShareSheet::TextShareSheet(QString text, QObject* parent)
    : AlertController(std::nullopt, std::nullopt, Style::ActionSheet, parent)
    , m_text(std::move(text))
{
    addAction(AlertAction(Localization::tr("Copy"), AlertAction::Style::Default, [this] { copyToClipboard(); },
                          symbol("doc"), Qt::AlignLeft));
    // Only a text that parses strictly as a URL with scheme http or https gets Open. The address
    // is captured by value, so the action keeps its own copy.
    const QUrl address(m_text, QUrl::StrictMode);
    if (address.scheme() == u"http" || address.scheme() == u"https") {
        addAction(AlertAction(Localization::tr("Open"), AlertAction::Style::Default, [address] { Browser::open(address); },
                              symbol("globe"), Qt::AlignLeft));
    }
    addAction(AlertAction(Localization::tr("Dismiss"), AlertAction::Style::Cancel, {}));
}

void TextShareSheet::copyToClipboard() const
{
    QGuiApplication::clipboard()->setText(m_text);
}
