/*
 * Tests the small controls through synthetic mouse and key events, QSignalSpy counts and pixel
 * checks on images grabbed from the widgets. The controls covered are Button, Label, FloatSlider,
 * SegmentedControl, ProgressBar, Switch, ActivityIndicator, TextField and ImageView. For Button
 * they check the touch-up-inside rule, symbol colours and title eliding. For Label they check line
 * layout. For FloatSlider they check clamping, dragging, thumb images and partial repaints. For
 * TextField they check editing signals and placeholder shrinking, and for ImageView its content
 * modes and layer rotation.
 */
#include "platform/foundation/Clock.h"
#include "platform/ui/Button.h"
#include "platform/ui/Colors.h"
#include "platform/ui/FloatSlider.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/SmallViews.h"
#include "platform/ui/TextField.h"

#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

TEST(ButtonTest, ActsOnTouchUpInsideOnly)
{
    View window;
    Button button(&window);
    button.setFrame(QRectF(0, 0, 60, 40));
    int actions = 0;
    // The added action and the touchUpInside signal each fire once for each release inside the
    // button.
    button.addAction([&] { ++actions; });
    QSignalSpy spy(&button, &Button::touchUpInside);

    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(30, 20));
    // Pressing highlights the button, and releasing clears the highlight whether or not an action
    // runs.
    EXPECT_TRUE(button.isHighlighted());
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(30, 20));
    EXPECT_FALSE(button.isHighlighted());
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(spy.count(), 1);

    // Pressed inside, released outside: no action.
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(30, 20));
    // x = 90 is outside the 60-point-wide frame, so the release does not count as touch up inside.
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(90, 20));
    EXPECT_EQ(actions, 1);
    EXPECT_FALSE(button.isHighlighted());
}

TEST(ButtonTest, SymbolImageKeepsItsOwnColourOrTakesTheTint)
{
    Button button;
    button.setFrame(QRectF(0, 0, 40, 40));
    const Color red = Color::fixed(QColor(255, 0, 0));
    const Image xmark = Image::systemSymbol(QStringLiteral("xmark"), {22, SymbolWeight::Semibold});
    // A symbol given a fixed colour is no longer a template, so the blue tint set afterwards must
    // not recolour it.
    button.setImage(xmark.tinted(red));
    button.setTintColor(Color::fixed(QColor(0, 0, 255)));
    EXPECT_FALSE(button.image().isTemplate());
    EXPECT_EQ(button.image().fixedColor(), red);

    const QImage fixed = button.grab().toImage();
    bool redSeen = false;
    bool blueSeen = false;
    // Scans every pixel for strongly red or strongly blue ones; red must appear and blue must not.
    for (int y = 0; y < fixed.height(); ++y) {
        for (int x = 0; x < fixed.width(); ++x) {
            const QColor c = fixed.pixelColor(x, y);
            redSeen |= c.red() > 200 && c.blue() < 50;
            blueSeen |= c.blue() > 200 && c.red() < 50;
        }
    }
    EXPECT_TRUE(redSeen);
    EXPECT_FALSE(blueSeen);
}

TEST(ButtonTest, TitleTooLongBesideItsImageEndsInAnEllipsisInsideTheButton)
{
    Button button;
    button.setFrame(QRectF(0, 0, 160, 30));
    button.setImage(Image::systemSymbol(QStringLiteral("square.stack")));
    // Thirty-two M's are far wider than the 160-point frame minus the image, so the title must be
    // elided.
    button.setTitle(QStringLiteral("MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM"));
    button.setTitleFont(Fonts::system(17, FontWeight::Regular));
    button.setTitleColor(Color::fixed(QColor(255, 0, 0)));
    button.setContentAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // The whole ellipsis shows: no glyph, nor a dot of it, is cut at the right edge.
    const QImage image = button.grab().toImage();
    // The rightmost two columns must hold no strong pixel in the red title colour, so nothing is
    // cut at the edge.
    for (int x = image.width() - 2; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            EXPECT_FALSE(c.alpha() > 100 && c.red() > 150 && c.green() < 100) << x << "," << y;
        }
    }
}

TEST(LabelTest, ElidesAtTheLastAllowedLine)
{
    Label label;
    label.setFont(Fonts::system(14));
    label.setText(QStringLiteral("one two three four five six seven eight nine ten eleven twelve thirteen"));

    label.setNumberOfLines(2);
    const QStringList two = label.visibleLines(80);
    ASSERT_EQ(two.size(), 2);
    // U+2026 is the ellipsis that ends the last line when the text goes beyond the allowed lines.
    EXPECT_TRUE(two.last().endsWith(QChar(0x2026)));

    // Zero means no limit on lines: every line is shown and none is elided.
    label.setNumberOfLines(0);
    const QStringList all = label.visibleLines(80);
    EXPECT_GT(all.size(), 2);
    EXPECT_FALSE(all.last().endsWith(QChar(0x2026)));
    // A narrower width needs more lines, so the label is taller.
    EXPECT_GT(label.heightForWidthF(80), label.heightForWidthF(2000));

    label.setNumberOfLines(1);
    EXPECT_EQ(label.visibleLines(80).size(), 1);
    // At 5000 points the whole text fits on one line, unchanged.
    EXPECT_EQ(label.visibleLines(5000).first(), label.text());

    // New text or a new font at the same width lays the lines out again.
    label.setNumberOfLines(0);
    label.setText(QStringLiteral("one two"));
    EXPECT_EQ(label.visibleLines(80), QStringList{QStringLiteral("one two")});
    label.setFont(Fonts::system(40));
    // At 40 pixels, "one two" no longer fits in 80 points and wraps onto two lines.
    EXPECT_EQ(label.visibleLines(80).size(), 2);
}

TEST(LabelTest, KeepsParagraphsAndEmptyLines)
{
    Label label;
    label.setNumberOfLines(0);
    label.setText(QStringLiteral("First.\n\nSecond."));
    // An empty line between paragraphs comes back as an empty QString.
    EXPECT_EQ(label.visibleLines(1000), (QStringList{QStringLiteral("First."), QString(), QStringLiteral("Second.")}));
}

TEST(FloatSliderTest, ClampsAndReportsWhileDragging)
{
    FloatSlider slider;
    slider.setFrame(QRectF(0, 0, 228, 25));
    slider.setMaximumValue(100.0);
    // Values above the maximum clamp to it; -3 clamps to 0, the minimum, which is left at its
    // default.
    slider.setValue(150.0);
    EXPECT_DOUBLE_EQ(slider.value(), 100.0);
    slider.setValue(-3.0);
    EXPECT_DOUBLE_EQ(slider.value(), 0.0);

    QSignalSpy changed(&slider, &FloatSlider::valueChanged);
    const QPoint thumb = slider.thumbRect().center().toPoint();
    QTest::mousePress(&slider, Qt::LeftButton, {}, thumb);
    EXPECT_TRUE(slider.isTracking());
    QTest::mouseMove(&slider, thumb + QPoint(100, 0));
    // x = 1000 is far past the 228-point track, so the value clamps at the maximum of 100.
    QTest::mouseMove(&slider, QPoint(1000, thumb.y()));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(1000, thumb.y()));
    EXPECT_FALSE(slider.isTracking());
    // Moving the thumb reports changes during the drag, not only on release.
    EXPECT_GE(changed.count(), 2);
    EXPECT_DOUBLE_EQ(slider.value(), 100.0);
    EXPECT_DOUBLE_EQ(changed.last().first().toDouble(), 100.0);
}

TEST(FloatSliderTest, HighlightedThumbIsDrawnWhileTracking)
{
    FloatSlider slider;
    slider.setFrame(QRectF(0, 0, 300, 60));
    const Image thumb = Image::systemSymbol(QStringLiteral("checkmark"));
    slider.setThumbImage(thumb.scaledTo(QSizeF(10, 10)));
    // Passing true sets the highlighted thumb, which is used only while tracking: the thumb is
    // 10x10 at rest and 40x40 while pressed.
    slider.setThumbImage(thumb.scaledTo(QSizeF(40, 40)), true);
    EXPECT_EQ(slider.thumbRect().size(), QSizeF(10, 10));
    QTest::mousePress(&slider, Qt::LeftButton, {}, slider.thumbRect().center().toPoint());
    EXPECT_EQ(slider.thumbRect().size(), QSizeF(40, 40));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, slider.thumbRect().center().toPoint());
}

// A move repaints only around the thumb: what the window shows after a run of moves, each a few
// pixels and some less than one, is what a whole repaint gives.
TEST(FloatSliderTest, MovesLeaveTheWindowAsAWholeRepaintWould)
{
    View window;
    window.setFrame(QRectF(0, 0, 400, 80));
    window.setBackgroundColor(Colors::white());
    for (const bool withImages : {false, true}) {
        auto* slider = new FloatSlider(&window);
        slider->setFrame(QRectF(40, 20, 320, 25));
        slider->setTouchOutset(6);
        if (withImages) {
            const Image thumb = Image::systemSymbol(QStringLiteral("checkmark"));
            slider->setThumbImage(thumb.scaledTo(QSizeF(14, 14)));
            slider->setMinimumTrackImage(thumb.scaledTo(QSizeF(4, 4)));
        }
        slider->setMaximumValue(60.0);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Steps include 2.5 to 2.6, a change of about half a pixel at roughly 5 pixels per unit on
        // a 320-point slider over 0 to 60.
        for (const double value : {0.0, 1.0, 2.5, 2.6, 7.0, 30.25, 29.0, 59.9, 60.0, 12.0}) {
            slider->setValue(value);
            // Processes events after each value so that each partial repaint is painted before the
            // next change.
            QCoreApplication::processEvents();
        }
        // grabWindow reads what the window shows after all the partial paints, while grab() paints
        // the whole widget afresh; the two must match.
        const QImage shown = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage whole = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(shown, whole) << (withImages ? "with images" : "drawn");
        // The slider is deleted at the end of each pass, so the window holds one slider at a time.
        delete slider;
    }
}

TEST(SegmentedControlTest, ClickSelectsAndReports)
{
    SegmentedControl control({QStringLiteral("Popular"), QStringLiteral("Library"), QStringLiteral("Topics")});
    control.setFrame(QRectF(0, 0, 300, 32));
    control.setSelectedSegmentIndex(1);
    QSignalSpy changed(&control, &SegmentedControl::valueChanged);
    // In a 300-point control with three segments, x = 250 falls in the third segment, index 2.
    QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(250, 16));
    EXPECT_EQ(control.selectedSegmentIndex(), 2);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().first().toInt(), 2);
    // Clicking the segment that is already selected emits no further valueChanged.
    QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(250, 16)); // already selected
    EXPECT_EQ(changed.count(), 1);
    // An index out of range, such as 7, leaves no segment selected (-1).
    control.setSelectedSegmentIndex(7);
    EXPECT_EQ(control.selectedSegmentIndex(), -1);
}

TEST(SmallViewsTest, ProgressSwitchAndIndicator)
{
    ProgressBar bar;
    // Progress clamps 1.7 to 1 and turns NaN into 0.
    bar.setProgress(1.7);
    EXPECT_DOUBLE_EQ(bar.progress(), 1.0);
    bar.setProgress(std::nan(""));
    EXPECT_DOUBLE_EQ(bar.progress(), 0.0);

    Switch toggle;
    toggle.setFrame(QRectF(0, 0, 51, 31));
    QSignalSpy changed(&toggle, &Switch::valueChanged);
    // One click turns the switch on and emits valueChanged once, with true.
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(25, 15));
    EXPECT_TRUE(toggle.isOn());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_TRUE(changed.first().first().toBool());

    View parent;
    ActivityIndicator indicator(ActivityIndicator::Style::Medium, &parent);
    parent.show();
    // The indicator stays hidden until it starts animating and hides again when it stops.
    EXPECT_FALSE(indicator.isVisible());
    indicator.startAnimating();
    EXPECT_TRUE(indicator.isAnimating());
    EXPECT_TRUE(indicator.isVisible());
    indicator.stopAnimating();
    EXPECT_FALSE(indicator.isVisible());
}

TEST(TextFieldTest, ReportsEditingEvents)
{
    TextField field;
    field.setFrame(QRectF(0, 0, 300, 36));
    field.setPlaceholder(QStringLiteral("Search"));
    QSignalSpy began(&field, &TextField::editingDidBegin);
    QSignalSpy changed(&field, &TextField::editingChanged);
    QSignalSpy ended(&field, &TextField::editingDidEnd);
    QSignalSpy returned(&field, &TextField::returnPressed);

    EXPECT_TRUE(field.becomeFirstResponder());
    EXPECT_TRUE(field.isFirstResponder());
    // Each of the four typed characters emits editingChanged, so the count is 4, and the last
    // signal carries "jazz".
    QTest::keyClicks(field.editor(), QStringLiteral("jazz"));
    QTest::keyClick(field.editor(), Qt::Key_Return);
    // Resigning first responder emits editingDidEnd once.
    field.resignFirstResponder();

    EXPECT_EQ(began.count(), 1);
    EXPECT_EQ(changed.count(), 4);
    EXPECT_EQ(changed.last().first().toString(), QStringLiteral("jazz"));
    EXPECT_EQ(returned.count(), 1);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(field.isFirstResponder());
}

TEST(TextFieldTest, APlaceholderTooLongForTheFieldShrinksUntilItFitsWhileTheTextKeepsItsFont)
{
    struct Case {
        QString placeholder;
        int fontSize;
    };
    const QString typed = QStringLiteral("A text longer than the field, typed in");
    // "Search" keeps 16 pixels, while the long placeholder shrinks to 15 in a 274-point-wide
    // field.
    for (const Case& c : {Case{QStringLiteral("Search"), 16}, Case{QStringLiteral("Search for podcasts or paste a URL"), 15}}) {
        TextField field;
        field.setFrame(QRectF(0, 0, 274, 46));
        field.setFont(Fonts::system(16));
        field.setPlaceholder(c.placeholder);
        QLineEdit* editor = field.editor();
        EXPECT_EQ(editor->font().pixelSize(), c.fontSize) << c.placeholder.toStdString();
        // Eliding at the editor width minus 4 leaves the placeholder whole, which shows that it
        // fits at the shrunk size.
        EXPECT_EQ(QFontMetrics(editor->font()).elidedText(c.placeholder, Qt::ElideRight, editor->width() - 4), c.placeholder);
        // Typed text brings back the 16-pixel font even when it is longer than the field; clearing
        // the text brings back the shrunk placeholder size.
        field.setText(typed);
        EXPECT_EQ(editor->font().pixelSize(), 16) << "the text is never shrunk";
        field.setText(QString());
        EXPECT_EQ(editor->font().pixelSize(), c.fontSize);
    }
}

TEST(ImageViewTest, ContentModesPlaceTheImage)
{
    ImageView view;
    view.setFrame(QRectF(0, 0, 200, 100));
    // For a 50x50 image in 200x100 bounds: AspectFit scales it by 2 to 100x100, centred at x 50;
    // AspectFill scales it by 4 to 200x200, centred at y -50; ScaleToFill fills the bounds
    // exactly.
    view.setImage(Image::fromImage(QImage(50, 50, QImage::Format_ARGB32)));
    const QRectF bounds = view.bounds();
    view.setContentMode(ContentMode::AspectFit);
    EXPECT_EQ(view.imageRect(bounds), QRectF(50, 0, 100, 100));
    view.setContentMode(ContentMode::AspectFill);
    EXPECT_EQ(view.imageRect(bounds), QRectF(0, -50, 200, 200));
    view.setContentMode(ContentMode::ScaleToFill);
    EXPECT_EQ(view.imageRect(bounds), bounds);
}

TEST(ImageViewTest, LayerRotationTurnsTheContentWhileItRuns)
{
    double now = 10.0;
    // The source lambda captures the local now, so it is reset at the end; the EXPECTs are
    // non-fatal, so that reset always runs.
    Clock::setNowSource([&] { return now; });
    ImageView label;
    label.setFrame(QRectF(0, 0, 100, 100));
    // The fields are given in order: key path, from value, to value, a duration of 2.4 seconds, an
    // infinite repeat count, and a final 0.0.
    BasicAnimation turn{QStringLiteral("transform.rotation"), 0.0, 6.2831855, 2.4,
                        std::numeric_limits<double>::infinity(), 0.0};
    label.layer().addAnimation(QStringLiteral("rotationanimationkey"), turn);
    now += 1.2;
    // 1.2 seconds of the 2.4-second period is half a turn.
    EXPECT_NEAR(label.contentRotation(), 6.2831855 / 2.0, 1e-6);
    label.layer().pause();
    now += 1.0;
    EXPECT_NEAR(label.contentRotation(), 6.2831855 / 2.0, 1e-6);
    label.layer().removeAllAnimations();
    // Once the animations are removed, the content rotation falls back to 0.
    EXPECT_EQ(label.contentRotation(), 0.0);
    Clock::setNowSource({});
}
