// The arrangement of the main screen on every layout pass, the keyboard height and the tint.
// The list panel fills the left third; the player is centred in the right two thirds.
#include "Player/ViewController.h"

#include "Model/GlobalStruct.h"
#include "Other/SmallControls.h"
#include "Player/DiscStackView.h"
#include "Player/PlayerLooks.h"
#include "Player/PlayerViews.h"
#include "platform/media/QueuedAudioPlayer.h"
#include "platform/ui/Colors.h"
#include "platform/ui/FloatSlider.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/SmallViews.h"

#include <QRectF>

void ViewController::viewDidLayoutSubviews()
{
    View* mainView = view();
    const double W = mainView->width();
    const double H = mainView->height();
    const QMargins insets = safeAreaInsets();
    const double L = insets.left();
    const double T = insets.top();
    const double R = insets.right();
    const double y1 = (H / 5) * 3.65; // slider row
    const double y2 = (H / 5) * 4.35; // button row
    const double cx = 2 * W / 3;      // centre line of the player

    playingArtwork->setBorderColor(Colors::systemBackground());
    gradientTop->setColors({Colors::background(), Colors::background().withAlphaComponent(0)});
    gradientBottom->setColors({Colors::background().withAlphaComponent(0), Colors::background()});

    if (tableView) {
        tableView->setFrame(QRectF(L, T, W / 3 - L, H - T));
        Views::setAlpha(tableView, 1);
        const QRectF table = Views::bounds(tableView);
        gradientTop->setFrame(QRectF(L, T, table.width(), 50));
        gradientBottom->setFrame(QRectF(L, T + table.height() - 50, table.width(), 50));
    }

    dismissAffordance->setAlpha(0);
    QRectF searchFrame = search->frame();
    searchFrame.moveLeft(W / 2 + R - 60);
    searchFrame.moveTop(T + (navigationController() ? NavigationBar::height : 0.0));
    search->setFrame(searchFrame);
    segmentL->setCenter(QPointF(W / 6, 10));
    QRectF segmentFrame = segmentL->frame();
    segmentFrame.moveTop(8);
    segmentL->setFrame(segmentFrame);
    segmentL->setAlpha(1);

    // The record keeps the diameter made for the window, clamped to what fits the player area.
    const double diameter = PlayerLooks::discDiameter(firstWindowScreenWidth(), W, H);
    if (playingArtworkShadow->frame().width() != diameter) {
        setDiscDiameter(diameter);
    }
    playingArtworkShadow->setCenter(QPointF(cx, 2 * H / 5));
    playingArtworkHighlight->setCenter(QPointF(cx, 2 * H / 5));

    airplayButton->setAlpha(0);
    airplayButtonL->setAlpha(1);

    progressView->setFrame(QRectF(W / 3 + 122, y1 + 12, 2 * W / 3 - 240, 2));
    slider->setFrame(QRectF(W / 3 + 120, y1, 2 * W / 3 - 240, 25));
    startTime->setFrame(QRectF(W / 3 + 120, y1 + 35, 300, 80));
    endTime->setFrame(QRectF(W - 420, y1 + 35, 300, 80));

    speedButton->setCenter(QPointF(cx - 260, y2));
    backButton->setCenter(QPointF(cx - 130, y2));
    playButton->setCenter(QPointF(cx, y2));
    forwardButton->setCenter(QPointF(cx + 130, y2));
    airplayButtonL->setCenter(QPointF(cx + 260, y2));

    // The tone arm is never shown on the main screen.
    playerArm->setAlpha(0);
    playerArmL->setAlpha(0);
    if (!doArmOnce) {
        const QRectF armFrame(W / 2 + 20, H / 4.5 - 160, W / 2, H / 4);
        playerArmL->setFrame(armFrame);
        // Its turn about the pivot stays; the pivot moved with the new size.
        playerArmL->setTransform(PlayerLooks::turnedAboutTopRight(armFrame.size(), playerArmL->transform().rotation));
        doArmOnce = true;
    }

    if (tableView) {
        nothingHere->setCenter(Views::center(tableView));
        QRectF noticeFrame = nothingHere->frame();
        noticeFrame.moveTop(20);
        nothingHere->setFrame(noticeFrame);
    }
}

void ViewController::keyboardWillShow(const Notification& notification)
{
    // The desktop has no on-screen keyboard; a notification that carries the keyboard's end
    // frame is still honoured.
    const QVariant endFrame = notification.userInfo.value(keyboardFrameEndUserInfoKey);
    if (endFrame.isValid() && (endFrame.typeId() == QMetaType::QRectF || endFrame.typeId() == QMetaType::QRect)) {
        keyboardHeight = endFrame.toRectF().height();
    }
}

void ViewController::updateTint()
{
    tableView->setInsertionMarkColor(GlobalStruct::baseTint);
    const Image thumb = PlayerLooks::sliderThumb(GlobalStruct::baseTint, 0.2);
    if (thumb.isNull()) {
        return;
    }
    slider->setThumbImage(thumb);
    slider->setThumbImage(PlayerLooks::sliderThumb(GlobalStruct::baseTint, 0.85), true);
    slider->setMinimumTrackTintColor(GlobalStruct::baseTint);
    const Image track = PlayerLooks::sliderTrack(GlobalStruct::baseTint);
    if (track.isNull()) {
        return;
    }
    slider->setMinimumTrackImage(track);
    slider->setMinimumTrackImage(track, true);
    airplayButton->setActiveTintColor(GlobalStruct::baseTint);
    airplayButtonL->setActiveTintColor(GlobalStruct::baseTint);
}
