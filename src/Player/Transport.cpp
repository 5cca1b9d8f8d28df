// Play/pause, skips, seeking and the handlers of the play, pause and skip activities.
#include "Player/ViewController.h"

#include "Model/GlobalStruct.h"
#include "Other/SmallControls.h"
#include "Player/PlayerLooks.h"
#include "Player/PlayerSymbols.h"
#include "Player/PlayerViews.h"
#include "Services/CloudDataManager.h"
#include "platform/foundation/Localization.h"
#include "platform/media/AudioPlayer.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Animation.h"
#include "platform/ui/FloatSlider.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Haptics.h"
#include "platform/ui/ImageView.h"

#include <QPointer>

#include <cmath>

namespace {

constexpr double lookDuration = 0.3;

// The player's position in seconds, 0 when it has none.
double currentSeconds(const AudioPlayer& player)
{
    const double t = player.wrapper().currentTime();
    return std::isnan(t) ? 0.0 : t;
}

// Sets the skip symbol for the interval; an interval without a symbol keeps the image.
void setSkipImage(Button* button, bool backward, int seconds, double alpha)
{
    if (const std::optional<QString> name = PlayerLooks::skipSymbol(backward, seconds)) {
        button->setImage(PlayerSymbols::labelSymbol(*name, PlayerSymbols::skipConfiguration, alpha));
    }
}

} // namespace

void ViewController::playA()
{
    player->wrapper().play();
}

void ViewController::pauseA()
{
    player->wrapper().pause();
}

void ViewController::backA()
{
    player->seek(currentSeconds(*player) - GlobalStruct::backwardsSeconds);
}

void ViewController::forwardA()
{
    player->seek(currentSeconds(*player) + GlobalStruct::forwardsSeconds);
}

void ViewController::backTap()
{
    Haptics::selection();
    if (player->itemCount() > 0) {
        backA();
    }
}

void ViewController::forwardTap()
{
    Haptics::selection();
    if (player->itemCount() > 0) {
        forwardA();
    }
}

void ViewController::changeSliderValue()
{
    player->seek(slider->value());
    // A seek while playing resumes playback when the player had stopped.
    if (player->wrapper().rate() == 0 && GlobalStruct::isPlaying) {
        player->wrapper().play();
    }
}

void ViewController::routeChanged()
{
    airplayButton->setActiveTintColor(GlobalStruct::baseTint);
    airplayButtonL->setActiveTintColor(GlobalStruct::baseTint);
}

void ViewController::chapterSelected()
{
    player->seek(GlobalStruct::chapterStartTime);
}

void ViewController::showWelcomeAlert()
{
    auto* alert = new AlertController(
        Localization::tr("Welcome to Velloraph!"),
        Localization::tr("You currently have no podcast episodes selected to play.") + QStringLiteral("\n\n") +
            Localization::tr("On the left is a list of featured podcasts, your library, as well as a variety of "
                             "topics and genres to browse through."),
        AlertController::Style::ActionSheet, this);
    alert->addAction(AlertAction(Localization::tr("Dismiss"), AlertAction::Style::Cancel, [] {}));
    alert->setTitleLook(Fonts::system(Fonts::pointSize(Fonts::preferred(TextStyle::Body)), FontWeight::Bold), Qt::AlignLeft);
    alert->setMessageAlignment(Qt::AlignLeft);
    alert->setSourceView(playButton, playButton->bounds());
    present(alert, true);
}

void ViewController::applyPlayerLook(bool playing)
{
    const Transform discScale = playing ? Transform::scale(1.1, 1.1) : Transform::identity();
    for (View* disc : std::initializer_list<View*>{discLayer, playingArtwork, playingArtworkHighlight, playingArtworkImage}) {
        disc->setTransform(discScale);
    }
    playButton->setTransform(playing ? Transform::scale(1.18, 1.18) : Transform::identity());

    const double alpha = playing ? 0.5 : 0.35;
    setSkipImage(backButton, true, GlobalStruct::backwardsSeconds, alpha);
    setSkipImage(forwardButton, false, GlobalStruct::forwardsSeconds, alpha);

    View::Shadow shadow = playButton->shadow();
    shadow.opacity = playing ? 0.14 : 0.12;
    shadow.offset = QPointF(0, playing ? 28 : 24);
    shadow.radius = playing ? 24 : 26;
    playButton->setShadow(shadow);

    speedButton->setTitleColor(Colors::label().withAlphaComponent(alpha));
}

void ViewController::playTap()
{
    Haptics::impact();
    updateNowPlayingInfo();
    if (GlobalStruct::currentEpisode.isEmpty()) {
        showWelcomeAlert();
        return;
    }
    MediaPlayer& system = player->wrapper();
    if (GlobalStruct::isPlaying) {
        if (player->itemCount() > 0) {
            system.pause();
        }
        CloudDataManager::shared().copyToCloud();
        Animation::animate(
            lookDuration, 0, {}, [this] { applyPlayerLook(false); },
            [self = QPointer<ViewController>(this)](bool) {
                // Playback may have started again while the look was changing; the screen may
                // be gone (its window closed) before the look has finished.
                if (self && !GlobalStruct::isPlaying) {
                    self->pauseRotation();
                }
            });
        playButton->setImage(PlayerSymbols::labelSymbol(QStringLiteral("play.fill"), PlayerSymbols::playConfiguration, 0.75));
        GlobalStruct::isPlaying = false;
        return;
    }
    if (player->itemCount() > 0) {
        system.play();
    }
    system.setRate(GlobalStruct::playbackSpeed);
    Animation::animate(lookDuration, 0, {}, [this] { applyPlayerLook(true); });
    setupRotation();
    resumeRotation();
    playButton->setImage(PlayerSymbols::labelSymbol(QStringLiteral("pause.fill"), PlayerSymbols::playConfiguration, 0.75));
    GlobalStruct::isPlaying = true;
}
