// The document picker over Qt's file dialog: what the dialog's own buttons report.
#include "platform/system/DocumentPicker.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Shows a root controller and presents a picker over it. The callbacks record the picked URLs or
// the cancel. On cancel, the callback dismisses the picker itself, which is the delegate's part
// that the cancel test relies on.
struct PickerOnScreen {
    PickerOnScreen()
    {
        root.view()->resize(800, 600);
        root.view()->show();
        picker = new DocumentPicker({QStringLiteral("OPML (*.opml *.xml)")});
        picker->didPickDocuments = [this](const QList<QUrl>& urls) { picked = urls; };
        picker->wasCancelled = [this] {
            cancelled = true;
            picker->dismiss(true);
        };
        root.present(picker, true);
    }

    ViewControllerBase root;
    DocumentPicker* picker;
    std::optional<QList<QUrl>> picked;
    bool cancelled = false;
};

} // namespace

TEST(DocumentPickerTest, ChoosingAFileInTheDialogClosesThePickerAndReportsTheFile)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("list.opml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    PickerOnScreen screen;
    // The dialog exists once the picker is presented, and the picker's filter list reaches it
    // unchanged.
    ASSERT_TRUE(screen.picker->dialog());
    EXPECT_EQ(screen.picker->dialog()->nameFilters(), QStringList{QStringLiteral("OPML (*.opml *.xml)")});
    screen.picker->dialog()->selectFile(path);
    QMetaObject::invokeMethod(screen.picker->dialog(), "accept"); // as its Open button does
    ASSERT_TRUE(screen.picked);
    EXPECT_EQ(*screen.picked, QList<QUrl>{QUrl::fromLocalFile(path)});
    // Accepting closes the picker on its own: nothing here called dismiss.
    EXPECT_EQ(screen.root.presentedViewController(), nullptr);
    EXPECT_FALSE(screen.cancelled);
}

TEST(DocumentPickerTest, CancellingTheDialogLeavesClosingToTheDelegate)
{
    PickerOnScreen screen;
    // Rejecting only reports the cancel. The presenter ends up empty because wasCancelled
    // dismissed the picker, not because the picker closed itself.
    screen.picker->dialog()->reject();
    EXPECT_TRUE(screen.cancelled);
    EXPECT_FALSE(screen.picked);
    EXPECT_EQ(screen.root.presentedViewController(), nullptr);
}
