// The main screen's "more" menu and its second sheets. Each sheet is built anew when it opens,
// so its titles and entries follow the state of that moment.
#include "Player/ViewController.h"

#include "Clip/ShareClipViewController.h"
#include "Model/GlobalStruct.h"
#include "Other/SmallControls.h"
#include "Services/SettingsKeys.h"
#include "platform/foundation/Localization.h"
#include "platform/media/AudioPlayer.h"
#include "platform/system/ShareSheet.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Haptics.h"

namespace {

// An entry of these sheets: the localised text behind a number of leading blanks (which set
// the entries' texts apart the way the sheets' design wants), its symbol, title at the left.
AlertAction entry(int blanks, const char* text, const char* symbol, std::function<void()> handler,
                  AlertAction::Style style = AlertAction::Style::Default)
{
    // The blanks go before the translated text, so translation lookups use the plain English;
    // entry(2, "Extras", ...) gives two spaces followed by the translated "Extras".
    return AlertAction(QString(blanks, u' ') + Localization::tr(text), style, std::move(handler),
                       Image::systemSymbol(QString::fromLatin1(symbol)), Qt::AlignLeft);
}

// The left-aligned header of the more menu and the clear-content sheet: a bold title at the
// body text's size over a plain message.
void setLeftAlignedHeader(AlertController* sheet)
{
    // The title uses the system font, bold, at the point size of the preferred body style.
    sheet->setTitleLook(Fonts::system(Fonts::pointSize(Fonts::preferred(TextStyle::Body)), FontWeight::Bold),
                        Qt::AlignLeft);
    sheet->setMessageAlignment(Qt::AlignLeft);
}

AlertController* actionSheet(QObject* parent, std::optional<QString> title = std::nullopt,
                             std::optional<QString> message = std::nullopt)
{
    // Nothing is added to the sheet here, and the title and message stay absent unless they are
    // given.
    return new AlertController(std::move(title), std::move(message), AlertController::Style::ActionSheet, parent);
}

} // namespace

void ViewController::moreTap()
{
    Haptics::selection();
    // current is the first entry of currentEpisode, or null when that list is empty.
    const EpisodePtr current = GlobalStruct::currentEpisode.isEmpty() ? nullptr : GlobalStruct::currentEpisode.first();
    std::optional<QString> title;
    std::optional<QString> message;
    // The header shows only for a current episode with a nonempty author, with the episode title
    // over the author.
    if (current && !current->author.isEmpty()) {
        title = current->title;
        message = current->author;
    }
    auto* sheet = actionSheet(this, title, message);
    setLeftAlignedHeader(sheet);
    // Entries about the episode, this one and Share below, need a current episode.
    if (current) {
        sheet->addAction(entry(2, "This Episode", "text.badge.star", [this] { showEpisodeMenu(); }));
    }
    // The title reads skipSilence at the moment the menu opens.
    sheet->addAction(entry(1, GlobalStruct::skipSilence ? "Cancel Skipping Silence" : "Skip Silence", "speaker.zzz",
                           [this] { toggleSkipSilence(); }));
    // Sleep Timer needs at least one player item and playback in progress; its title follows
    // sleepTimerActive.
    if (player->itemCount() > 0 && GlobalStruct::isPlaying) {
        sheet->addAction(entry(2, GlobalStruct::sleepTimerActive ? "Cancel Sleep Timer" : "Sleep Timer", "moon.zzz",
                               [this] { toggleSleepTimer(); }));
    }
    sheet->addAction(entry(2, "Extras", "square.stack.3d.up", [this] { showExtrasMenu(); }));
    // Theme calls appTint directly rather than opening themeSetting's sheet.
    sheet->addAction(entry(1, "Theme", "paintbrush", [this] { appTint(); }));
    sheet->addAction(entry(2, "Import and Export", "doc", [this] { importExportSettings(); }));
    if (current) {
        sheet->addAction(entry(2, "Share", "square.and.arrow.up", [this] { showShareMenu(); }));
    }
    sheet->addAction(entry(2, "Clear Content", "xmark", [this] { showClearContentMenu(); },
                           AlertAction::Style::Destructive));
    presentSectionSheet(sheet);
}

void ViewController::themeSetting()
{
    auto* sheet = actionSheet(this);
    sheet->addAction(entry(1, "App Tint", "paintbrush", [this] { appTint(); }));
    sheet->addAction(entry(1, "App Icon", "square", [this] { appIcon(); }));
    presentSectionSheet(sheet);
}

void ViewController::importExportSettings()
{
    auto* sheet = actionSheet(this);
    sheet->addAction(entry(1, "Import Podcasts", "arrow.down.doc", [this] { importLibrary(); }));
    sheet->addAction(entry(1, "Export Podcasts", "arrow.up.doc", [this] { exportLibrary(); }));
    presentSectionSheet(sheet);
}

void ViewController::showExtrasMenu()
{
    auto* sheet = actionSheet(this);
    sheet->addAction(entry(0, "Gestures", "hand.draw", [this] { gesturesView(); }));
    sheet->addAction(entry(0, "Region", "globe", [this] { changeRegion(); }));
    presentSectionSheet(sheet);
}

void ViewController::showShareMenu()
{
    auto* sheet = actionSheet(this);
    sheet->addAction(entry(2, "Share Link", "square.and.arrow.up", [this] { shareEpisodeLink(); }));
    sheet->addAction(entry(2, "Share Clip", "square.and.arrow.up", [this] { ShareClipViewController::presentOver(this); }));
    presentSectionSheet(sheet);
}

void ViewController::showEpisodeMenu()
{
    auto* sheet = actionSheet(this);
    sheet->addAction(entry(2, "Episode Details", "text.badge.star", [this] { episodeDetails(); }));
    sheet->addAction(entry(2, "Episode Chapters", "list.bullet", [this] { episodeChapters(); }));
    sheet->addAction(entry(2, "All Episodes in Podcast", "moon", [this] { viewPod(); }));
    presentSectionSheet(sheet);
}

void ViewController::showClearContentMenu()
{
    auto* sheet = actionSheet(this, Localization::tr("Are you sure?"),
                              Localization::tr("Clearing the cache will remove cached data only.\n\nClearing data and "
                                               "downloads will clear currently playing data, all playlists, and "
                                               "library content."));
    setLeftAlignedHeader(sheet);
    // Both choices are destructive: Clear Cache empties the artwork cache and the caches folder,
    // and the other clears the library data and the downloads.
    sheet->addAction(entry(0, "Clear Cache", "xmark", [this] { clearCache(); }, AlertAction::Style::Destructive));
    sheet->addAction(entry(0, "Clear Data and Downloads", "xmark", [this] { clearDataAndDownloads(); },
                           AlertAction::Style::Destructive));
    presentSectionSheet(sheet);
}

void ViewController::toggleSkipSilence()
{
    // silenceSkip runs first, so the setting stores the value it leaves in
    // GlobalStruct::skipSilence.
    silenceSkip();
    SettingsKeys::write(SettingsKeys::skipsilence, GlobalStruct::skipSilence);
}

void ViewController::toggleSleepTimer()
{
    // An active timer is cancelled at once; otherwise the options for starting one are shown.
    if (GlobalStruct::sleepTimerActive) {
        cancelSleepTimer();
    } else {
        showSleepTimerOptions();
    }
}

void ViewController::shareEpisodeLink()
{
    // This is checked again because the handler runs after the menu opened, and currentEpisode may
    // have emptied since then.
    if (GlobalStruct::currentEpisode.isEmpty()) {
        return;
    }
    // The episode's stream address is shared as text, with the sheet anchored to the play button.
    auto* sheet = new TextShareSheet(GlobalStruct::currentEpisode.first()->streamUrl, this);
    sheet->setSourceView(playButton, playButton->bounds());
    present(sheet, true);
}
