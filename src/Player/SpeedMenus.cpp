// The playback speed and skip-interval menus.
#include "Player/ViewController.h"

#include "Model/GlobalStruct.h"
#include "Other/SmallControls.h"
#include "Player/PlayerLooks.h"
#include "Player/PlayerSymbols.h"
#include "Services/SettingsKeys.h"
#include "platform/foundation/Localization.h"
#include "platform/media/AudioPlayer.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Haptics.h"

namespace {

struct Speed {
    const char* title;
    float value;
};

// The same nine speeds and titles as PlayerLooks::speedTitle, so a chosen speed maps back to its
// title at the next setup.
constexpr Speed speeds[] = {
    {"0.5x", 0.5f}, {"0.75x", 0.75f}, {"1x", 1.0f},  {"1.25x", 1.25f}, {"1.5x", 1.5f},
    {"1.75x", 1.75f}, {"2x", 2.0f},  {"2.25x", 2.25f}, {"2.5x", 2.5f},
};

// Exactly the intervals that skipSymbol accepts.
constexpr int skipIntervals[] = {15, 30, 45, 60};

} // namespace

void ViewController::speedTap()
{
    Haptics::selection();
    auto* sheet = new AlertController(std::nullopt, std::nullopt, AlertController::Style::ActionSheet, this);
    for (const Speed& speed : speeds) {
        const QString title = QString::fromLatin1(speed.title);
        const float value = speed.value;
        sheet->addAction(AlertAction(
            title, AlertAction::Style::Default,
            [this, title, value] {
                // The speed is stored globally and in the settings either way; the player's rate
                // changes at once only while an episode is playing.
                GlobalStruct::playbackSpeed = value;
                if (GlobalStruct::isPlaying) {
                    player->wrapper().setRate(value);
                }
                speedButton->setTitle(title);
                // Stored as a double; readSettings narrows it back to float.
                SettingsKeys::write(SettingsKeys::playbackSpeed, double(value));
            },
            Image(), Qt::AlignLeft));
    }
    sheet->addAction(AlertAction(Localization::tr("Dismiss"), AlertAction::Style::Cancel, [] {}));
    sheet->setSourceView(speedButton, speedButton->bounds());
    present(sheet, true);
}

std::optional<Menu> ViewController::contextMenuForInteraction(ContextMenuInteraction* interaction)
{
    // Any interaction other than interactionB, null included, gets the forward menu.
    return interaction == interactionB ? skipBackwardMenu() : skipForwardMenu();
}

namespace {

// The four interval entries of a skip button's menu.
Menu skipMenu(Button* button, bool backward, int& interval, const SettingsKeys::Key<int>& key)
{
    Menu menu;
    for (const int seconds : skipIntervals) {
        // This always holds a value, because every entry of skipIntervals is one that skipSymbol
        // accepts.
        const QString symbol = *PlayerLooks::skipSymbol(backward, seconds);
        menu.children.append(MenuAction{
            QString::number(seconds) + u' ' + Localization::tr("Seconds"),
            Image::systemSymbol(symbol),
            false,
            false,
            [button, &interval, key, seconds, symbol] {
                interval = seconds;
                button->setImage(PlayerSymbols::labelSymbol(symbol, PlayerSymbols::skipConfiguration, 0.35));
                SettingsKeys::write(key, seconds);
            },
        });
    }
    return menu;
}

} // namespace

Menu ViewController::skipBackwardMenu()
{
    // Binds the back button to backwardsSeconds and its settings key; skipForwardMenu does the
    // same for the forward side.
    return skipMenu(backButton, true, GlobalStruct::backwardsSeconds, SettingsKeys::backwardsSeconds);
}

Menu ViewController::skipForwardMenu()
{
    return skipMenu(forwardButton, false, GlobalStruct::forwardsSeconds, SettingsKeys::forwardsSeconds);
}
