// The share sheet's entries on a real file: the clipboard, a saved copy and opening it.
#include "platform/system/ShareSheet.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Stands in for the desktop's handler of file URLs. QDesktopServices calls it by slot name, so
// open must be a slot.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

// Members are initialised in declaration order: dir, then path inside it, then the sheet over
// path. The body writes ten bytes, and the QFile closes as the body ends, so the bytes are on disk
// before any test reads them.
struct SharedFile {
    SharedFile()
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("clip bytes");
    }
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("VelloraphClip.mp4"));
    ShareSheet sheet{{QUrl::fromLocalFile(path)}};
};

} // namespace

TEST(ShareSheetTest, OffersCopySaveAndOpenThenDismiss)
{
    SharedFile shared;
    QStringList titles;
    // Titles are collected in order. The last entry, Dismiss, also carries the Cancel style.
    for (const AlertAction& action : shared.sheet.actions()) {
        titles.append(action.title);
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Copy"), QStringLiteral("Save As…"), QStringLiteral("Open"),
                                   QStringLiteral("Dismiss")}));
    EXPECT_EQ(shared.sheet.actions().last().style, AlertAction::Style::Cancel);
}

TEST(ShareSheetTest, CopyPutsTheFileOnTheClipboard)
{
    SharedFile shared;
    // Selects an entry by the index of its title, as a click on it would.
    shared.sheet.select(shared.sheet.indexOf(QStringLiteral("Copy")));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->urls(), QList<QUrl>{QUrl::fromLocalFile(shared.path)});
    EXPECT_EQ(data->text(), shared.path);
    // The GNOME file-manager format: the word copy, a newline, then the encoded file URL, so a
    // file manager can paste the file itself.
    EXPECT_EQ(data->data(QStringLiteral("x-special/gnome-copied-files")),
              QByteArray("copy\n") + QUrl::fromLocalFile(shared.path).toEncoded());
}

TEST(ShareSheetTest, SavedCopyIsWholeAndAMissingFileSavesNothing)
{
    SharedFile shared;
    const QString destination = shared.dir.filePath(QStringLiteral("saved/clip.mp4"));
    // The saved folder does not exist yet, so saveCopy must create it before writing.
    ASSERT_TRUE(shared.sheet.saveCopy(destination));
    QFile saved(destination);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("clip bytes"));

    ShareSheet missing({QUrl::fromLocalFile(shared.dir.filePath(QStringLiteral("gone.mp4")))});
    QString error;
    // A missing source makes saveCopy fail and fill the error, and no partial file is left at the
    // destination.
    EXPECT_FALSE(missing.saveCopy(shared.dir.filePath(QStringLiteral("other.mp4")), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(shared.dir.filePath(QStringLiteral("other.mp4"))));
}

TEST(ShareSheetTest, OpenHandsTheFileToTheDesktop)
{
    SharedFile shared;
    OpenedUrls opened;
    // The handler is set only around the Open action, so no real application opens the file, and
    // it is unset before any check can end the test early.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
    shared.sheet.select(shared.sheet.indexOf(QStringLiteral("Open")));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl::fromLocalFile(shared.path)});
}

#include "ShareSheetTest.moc"
