// Renders a small sample window built with the screen kit — a list table with a section
// header, the symbol set, a few controls and an open action sheet — in the light and the
// dark appearance, one above the other, to build/bench/screenshots/kit_sample.png. It measures
// nothing and has no shorter form: --quick makes the same picture.
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Colors.h"
#include "platform/ui/FloatSlider.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screenshot.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/SmallViews.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewControllerBase.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QPainter>
#include <cstdio>

namespace {

using BenchSupport::RowCell;

// Library is both the data source and the delegate of the sample table: twelve rows in each
// section, each a RowCell filled with placeholder text and a tinted symbol, under a header view 40
// points high.
class Library : public TableViewDataSource, public TableViewDelegate {
public:
    int numberOfRows(TableView&, int) override { return 12; }
    // The cell comes from the table's reuse queue under "ShowCell", the identifier main registers
    // with RowCell; the static_cast holds only while that registration stays, so another
    // identifier or class there would hand back a cell of a different type.
    TableViewCell* cellForRow(TableView& table, const IndexPath& indexPath) override
    {
        auto* cell = static_cast<RowCell*>(table.dequeueReusableCell(QStringLiteral("ShowCell"), indexPath));
        cell->artwork->setBackgroundColor(Colors::grayInDark());
        cell->artwork->setContentMode(ContentMode::Center);
        // Row numbers shown are one-based: the row at index 0 reads "Podcast number 1".
        cell->title->setText(QStringLiteral("Podcast number %1").arg(indexPath.row + 1));
        // The subtitle is long so that the picture shows how a cell cuts text that does not fit.
        cell->subtitle->setText(QStringLiteral("An artist with a long name, and a second line that is cut short "
                                               "because it does not fit"));
        cell->artwork->setImage(Image::systemSymbol(QStringLiteral("music.note.list"), {26, SymbolWeight::Regular})
                                    .tinted(Colors::secondaryLabel()));
        return cell;
    }
    double heightForHeader(TableView&, int) override { return 40; }
    // A new header view is built on each call; the label's 40-point frame matches heightForHeader,
    // so the text spans the whole header.
    View* viewForHeader(TableView&, int) override
    {
        auto* header = new View;
        header->setBackgroundColor(Colors::background());
        auto* label = new Label(header);
        label->setText(QStringLiteral("Subscriptions"));
        label->setFont(Fonts::preferred(TextStyle::Title3));
        label->setTextColor(Colors::secondaryLabel());
        label->setFrame(QRectF(20, 0, 300, 40));
        return header;
    }
};

// Renders the window and the popups open over it into one picture.
QImage renderScene(QWidget* window, QWidget* popup)
{
    // The window and the popup are both rendered at scale 2.0, so the two images share one scale
    // before they are combined.
    QImage image = Screenshot::render(window, 2.0);
    // With no popup, or one not shown, the picture is the window alone.
    if (popup && popup->isVisible()) {
        QPainter painter(&image);
        // The popup's global position is mapped into the window's coordinates, so that it is
        // painted where it sits over the window.
        painter.drawImage(QRectF(window->mapFromGlobal(popup->pos()), QSizeF(popup->size())),
                          Screenshot::render(popup, 2.0));
    }
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is constructed, because the platform plugin is chosen then; the
    // picture is made without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    ViewControllerBase screen;
    View* root = screen.view();
    root->setBackgroundColor(Colors::background());
    // 1290 x 620 leaves room for the 360-wide table at the left, the controls from x 400 and the
    // symbol grid from x 740.
    root->resize(1290, 620);

    Library library;
    auto* table = new TableView(TableViewStyle::Plain, root);
    table->registerClass<RowCell>(QStringLiteral("ShowCell"));
    table->setDataSource(&library);
    table->setDelegate(&library);
    table->setShowsVerticalScrollIndicator(false);
    table->setBackgroundColor(Colors::background());
    table->setFrame(QRectF(0, 0, 360, 620));

    auto* segments = new SegmentedControl({QStringLiteral("Popular"), QStringLiteral("Library"), QStringLiteral("Topics")}, root);
    segments->setSelectedSegmentIndex(1);
    segments->setFrame(QRectF(400, 20, 300, 32));

    // Symbols go ten to a row, 54 points apart across and 48 down from (740, 80): symbol 23 lands
    // in column 3, row 2, at (902, 176). Every seventh symbol, starting with index 0, is tinted
    // indigo.
    const QStringList names = Symbols::names();
    const int columns = 10;
    for (int i = 0; i < names.size(); ++i) {
        auto* symbol = new ImageView(root);
        symbol->setImage(Image::systemSymbol(names[i], {22, SymbolWeight::Semibold}));
        symbol->setContentMode(ContentMode::Center);
        symbol->setTintColor(i % 7 == 0 ? *Color::system(QStringLiteral("systemIndigo")) : Colors::label());
        symbol->setFrame(QRectF(740 + (i % columns) * 54, 80 + (i / columns) * 48, 40, 40));
    }

    auto* slider = new FloatSlider(root);
    slider->setFrame(QRectF(400, 400, 520, 25));
    slider->setTintColor(Color::systemIndigo());
    slider->setValue(0.35);
    auto* progress = new ProgressBar(root);
    // The progress bar is inset two points at each end of the slider's span, running from 402 to
    // 918 against the slider's 400 to 920.
    progress->setFrame(QRectF(402, 440, 516, 2));
    progress->setProgress(0.6);

    auto* play = new Button(root);
    play->setFrame(QRectF(615, 480, 90, 90));
    play->setCornerRadius(45);
    play->setBackgroundColor(Colors::grayInDark());
    play->setShadow({Qt::black, 0.12, QPointF(0, 24), 26});
    play->setImage(Image::systemSymbol(QStringLiteral("play.fill"), {34, SymbolWeight::Regular})
                       .tinted(Colors::label().withAlphaComponent(0.75)));
    // The two skip buttons sit 130 points either side of the play button's centre: their frames
    // start at x 495 and 755, flanking the play button at 615 to 705.
    for (int side : {-1, 1}) {
        auto* skip = new Button(root);
        skip->setFrame(QRectF(625 + side * 130, 490, 70, 70));
        skip->setImage(Image::systemSymbol(side < 0 ? QStringLiteral("gobackward.15") : QStringLiteral("goforward.30"),
                                           {26, SymbolWeight::Regular})
                           .tinted(Colors::label().withAlphaComponent(0.35)));
    }

    // The window is shown, the table reloaded and events processed, so layout and cell creation
    // are done before the sheet is presented.
    root->show();
    table->reloadData();
    QApplication::processEvents();

    auto* sheet = new AlertController(std::nullopt, std::nullopt, AlertController::Style::ActionSheet);
    for (const auto& [title, symbol] : {std::pair{"  This Episode", "text.badge.star"}, {"  Skip Silence", "speaker.zzz"},
                                        {"  Sleep Timer", "moon.zzz"}, {"  Theme", "paintbrush"}}) {
        sheet->addAction({QString::fromUtf8(title), AlertAction::Style::Default, {},
                          Image::systemSymbol(QString::fromLatin1(symbol)).tinted(Colors::label()), Qt::AlignLeft});
    }
    sheet->addAction({QStringLiteral("  Clear Content"), AlertAction::Style::Destructive, {},
                      Image::systemSymbol(QStringLiteral("xmark")), Qt::AlignLeft});
    sheet->addAction({QStringLiteral("Dismiss"), AlertAction::Style::Cancel, {}});
    // The sheet is anchored to the segmented control's full 300 x 32 bounds; events are processed
    // after presenting, so its popup exists and is visible when the scene is rendered.
    sheet->setSourceView(segments, QRectF(0, 0, 300, 32));
    screen.present(sheet, true);
    QApplication::processEvents();

    // Each appearance is forced in turn for its render; nullopt then clears the override.
    Color::setDarkAppearanceOverride(false);
    const QImage light = renderScene(root, sheet->popup());
    Color::setDarkAppearanceOverride(true);
    const QImage dark = renderScene(root, sheet->popup());
    Color::setDarkAppearanceOverride(std::nullopt);

    // The output is as wide as the light image and twice its height; the dark image is drawn in
    // the lower half.
    QImage both(light.width(), light.height() * 2, QImage::Format_ARGB32_Premultiplied);
    both.fill(Qt::black);
    QPainter painter(&both); // pixels to pixels: both halves keep their full resolution
    painter.drawImage(QRect(0, 0, light.width(), light.height()), light);
    painter.drawImage(QRect(0, light.height(), dark.width(), dark.height()), dark);
    painter.end();
    const QString path = Screenshot::saveImage(both, QStringLiteral("kit_sample"));
    std::printf("%s\n", qPrintable(path));
    // The path printed is what saveImage returned; an empty one means the picture was not saved,
    // and the exit status is 1.
    return path.isEmpty() ? 1 : 0;
}
