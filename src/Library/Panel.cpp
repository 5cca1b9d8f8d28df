// Switching the list panel's sections, and showing and hiding the panel over the player.
#include "Player/ViewController.h"

#include "Model/GlobalStruct.h"
#include "Other/SmallControls.h"
#include "Player/DiscStackView.h"
#include "Player/PlayerLooks.h"
#include "Player/PlayerViews.h"
#include "Services/CloudDataManager.h"
#include "Services/SettingsKeys.h"
#include "platform/media/AudioPlayer.h"
#include "platform/ui/Animation.h"
#include "platform/ui/FloatSlider.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/Haptics.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/SmallViews.h"

#include <QPointer>
#include <QTimer>
#include <numbers>

namespace {

constexpr double panelAnimationSeconds = 0.3;
constexpr double armTurn = -std::numbers::pi / 4;

// Rows of the player, as fractions of a fifth of the view's height, with the panel hidden or
// shown, on a wide window (a tablet window across its screen) and on any other.
struct PanelRows {
    double disc;
    double buttons;
    double slider;
};

PanelRows panelRows(bool panelShown, bool wide)
{
    if (panelShown) {
        return {0, wide ? 4.55 : 4.4, 3.4};
    }
    return {wide ? 1.85 : 1.65, wide ? 4.2 : 3.8, wide ? 3.6 : 2.9};
}

} // namespace

void ViewController::selectMode(int mode)
{
    GlobalStruct::segmentIndex = mode;
    segment->setSelectedSegmentIndex(mode);
    segmentL->setSelectedSegmentIndex(mode);
    emit modeSelected(mode);
}

void ViewController::segmentChanged(int index)
{
    Haptics::selection();
    // Synchronous: the library files are read (and their notifications handled) before the
    // new section is shown.
    CloudDataManager::shared().restoreFromCloud();
    const int mode = index == 1 ? 1 : index == 0 ? 0 : 2;
    selectMode(mode);
    reloadListPanel();
    SettingsKeys::write(SettingsKeys::segseg, mode);
}

void ViewController::reloadTablesLibrary()
{
    selectMode(1);
    reloadListPanel();
}

void ViewController::showPanelInMode(int mode)
{
    if (!isLandscape() && !isList) {
        showsTap();
    }
    selectMode(mode);
    reloadListPanel();
}

void ViewController::popP()
{
    showPanelInMode(0);
}

void ViewController::libP()
{
    showPanelInMode(1);
}

void ViewController::topP()
{
    showPanelInMode(2);
}

void ViewController::segChanged()
{
    // The toolbar has stored the section and shows it already.
    segment->setSelectedSegmentIndex(GlobalStruct::segmentIndex);
    reloadListPanel();
}

void ViewController::updateLib()
{
    // Later, so a pull that runs inside another operation reloads after that operation.
    QTimer::singleShot(0, this, [this] { reloadListPanel(); });
}

void ViewController::flickedView(SwipeGestureRecognizer* sender)
{
    if (!GlobalStruct::swipeUpEnabled || sender->direction() != SwipeGestureRecognizer::Direction::Up) {
        return;
    }
    if (isLandscape() || isList) {
        return;
    }
    Haptics::selection();
    showsTap();
}

void ViewController::showsTap0()
{
    Haptics::selection();
    showsTap();
}

void ViewController::showsTap()
{
    const bool wide = idiom() == UserInterfaceIdiom::Pad && !isSplitScreen();
    // The record turns while the panel moves, and stands still again at the end unless playing.
    if (!GlobalStruct::isPlaying) {
        resumeRotation();
    }
    const bool panelShown = !isList;
    QPointer<ViewController> guard(this);
    Animation::animate(panelAnimationSeconds, [this, panelShown, wide] { moveDiscForPanel(panelShown, wide); });
    Animation::animate(
        panelAnimationSeconds, [this, panelShown, wide] { placeControlsForPanel(panelShown, wide); },
        [guard](bool) {
            if (guard && !GlobalStruct::isPlaying) {
                guard->pauseRotation();
            }
        });
    isList = panelShown;
}

void ViewController::moveDiscForPanel(bool panelShown, bool wide)
{
    const double W = view()->width();
    const double H = view()->height();
    if (!panelShown) {
        const QPointF center(W * 0.5, H / 5 * panelRows(false, wide).disc);
        playingArtworkShadow->setCenter(center);
        playingArtworkHighlight->setCenter(center);
        for (ImageView* arm : {playerArm, playerArmL}) {
            arm->setTransform(GlobalStruct::isPlaying ? Transform::identity()
                                                      : PlayerLooks::turnedAboutTopRight(arm->frame().size(), armTurn));
        }
        return;
    }
    // The record goes up out of the way; a tablet window beside another app keeps a little of it.
    double y = 0;
    ImageView* arm = playerArm;
    if (idiom() == UserInterfaceIdiom::Pad && isSplitScreen()) {
        y = isLandscape() ? -30 : -50;
        arm = isLandscape() ? playerArmL : playerArm;
    }
    playingArtworkShadow->setCenter(QPointF(W * 0.5, y));
    playingArtworkHighlight->setCenter(QPointF(W * 0.5, y));
    arm->setTransform(PlayerLooks::turnedAboutTopRight(arm->frame().size(), armTurn));
}

void ViewController::placeControlsForPanel(bool panelShown, bool wide)
{
    const double W = view()->width();
    const double H = view()->height();
    const PanelRows rows = panelRows(panelShown, wide);
    const double buttons = H / 5 * rows.buttons;
    const double sliderY = H / 5 * rows.slider;
    const double inset = navigationController() ? navigationController()->safeAreaInsets().bottom() : 0.0;
    const double playerAlpha = panelShown ? 0 : 1;
    const double panelAlpha = panelShown ? 1 : 0;

    playButton->setCenter(QPointF(W / 2, buttons));
    backButton->setCenter(QPointF(W / 5, buttons));
    forwardButton->setCenter(QPointF(4 * W / 5, buttons));
    speedButton->setCenter(QPointF(W / 2, panelShown ? H - inset + 20 : H - inset - 60));
    speedButton->setAlpha(playerAlpha);
    airplayButton->setAlpha(playerAlpha);
    progressView->setFrame(QRectF(42, sliderY + 12, W - 80, 2));
    slider->setFrame(QRectF(40, sliderY, W - 80, 25));
    slider->setAlpha(playerAlpha);
    progressView->setAlpha(playerAlpha);
    startTime->setFrame(QRectF(40, sliderY + 35, 300, 80));
    startTime->setAlpha(playerAlpha);
    endTime->setFrame(QRectF(W - 340, sliderY + 35, 300, 80));
    endTime->setAlpha(playerAlpha);
    btn1->setAlpha(playerAlpha);
    btn2->setAlpha(playerAlpha);
    search->setAlpha(panelAlpha);
    dismissAffordance->setAlpha(panelAlpha);
    Views::setAlpha(tableView, panelAlpha);
    segment->setAlpha(panelAlpha);
    gradientTop->setVisible(panelShown);
    gradientBottom->setVisible(panelShown);
}
