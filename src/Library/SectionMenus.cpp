// The menus behind the "more" buttons of the Library's "Recently Updated" and "Subscriptions"
// headers: the timeline's order and the jumps to the other sections, and automatic downloads.
#include "Player/ViewController.h"

#include "Model/GlobalStruct.h"
#include "Other/SmallControls.h"
#include "Services/SettingsKeys.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Haptics.h"

#include <algorithm>

namespace {

// Shared by both sheets: a left-aligned default action with a localized title and a system symbol
// image.
AlertAction sheetAction(const char* title, const char* symbol, std::function<void()> handler)
{
    return AlertAction(Localization::tr(title), AlertAction::Style::Default, std::move(handler),
                       Image::systemSymbol(QString::fromLatin1(symbol)), Qt::AlignLeft);
}

} // namespace

// Called last, after a sheet's own actions are added: it appends a Dismiss cancel action that does
// nothing, anchors the sheet to the play button's bounds and presents it animated.
void ViewController::presentSectionSheet(AlertController* sheet)
{
    sheet->addAction(AlertAction(Localization::tr("Dismiss"), AlertAction::Style::Cancel, [] {}));
    sheet->setSourceView(playButton, playButton->bounds());
    present(sheet, true);
}

void ViewController::moreButtonTapTimeline()
{
    Haptics::selection();
    auto* sheet = new AlertController(std::nullopt, std::nullopt, AlertController::Style::ActionSheet, this);
    sheet->addAction(sheetAction("Flip Order", "arrow.swap", [this] { flipTimelineOrder(); }));
    // Each jump is offered only when its section has entries. Section 1 is the playlist and
    // section 2 the subscriptions, the indexes scrollToLibrarySection passes on.
    if (!GlobalStruct::queuedEpisodes.isEmpty()) {
        sheet->addAction(sheetAction("Scroll to Playlist", "music.note.list", [this] { scrollToLibrarySection(1); }));
    }
    if (!GlobalStruct::bookmarkedPodcasts.isEmpty()) {
        sheet->addAction(sheetAction("Scroll to Subscriptions", "list.bullet", [this] { scrollToLibrarySection(2); }));
    }
    presentSectionSheet(sheet);
}

void ViewController::flipTimelineOrder()
{
    // The stored flag is flipped and saved first, then the list is re-sorted to match it. True
    // means newest first: dates 5, 9, 7 become 9, 7, 5, while false gives 5, 7, 9.
    GlobalStruct::currentOrderNormal2 = !GlobalStruct::currentOrderNormal2;
    SettingsKeys::write(SettingsKeys::currentOrderNormal2, GlobalStruct::currentOrderNormal2);
    const bool newestFirst = GlobalStruct::currentOrderNormal2;
    // A stable sort keeps episodes with equal publication dates in their current relative order.
    std::stable_sort(GlobalStruct::timelineEpisodes.begin(), GlobalStruct::timelineEpisodes.end(),
                     [newestFirst](const EpisodePtr& a, const EpisodePtr& b) {
                         return newestFirst ? a->pubDate > b->pubDate : a->pubDate < b->pubDate;
                     });
    reloadListPanel();
}

void ViewController::scrollToLibrarySection(int section)
{
    // Scrolls to row 0 of the section, placed at the top, with animation.
    tableView->scrollToRow(IndexPath{section, 0}, ScrollPosition::Top, true);
}

void ViewController::moreButtonTap()
{
    Haptics::selection();
    // The value read when the sheet opens only chooses the wording and symbol. The action itself
    // flips whatever value the global holds when it is tapped.
    const bool enabled = GlobalStruct::autoDownloads;
    const QString message = enabled
        ? Localization::tr("Disabling automatic downloads won't remove already downloaded episodes.")
        : Localization::tr("Enabling automatic downloads will attempt to download all episodes from podcasts in "
                           "your library.\n\nPlease be aware that automatic downloads could lead to increased data "
                           "usage, increased battery drain, and reduce the available storage on your device.");
    auto* sheet = new AlertController(std::nullopt, message, AlertController::Style::ActionSheet, this);
    sheet->addAction(sheetAction(enabled ? "Disable Automatic Downloads" : "Enable Automatic Downloads",
                                 enabled ? "xmark.circle" : "arrow.down.circle", [] {
                                     // Unlike toggleAutomaticDownloads, this switch also writes
                                     // the new value to the settings, so it survives a restart.
                                     GlobalStruct::autoDownloads = !GlobalStruct::autoDownloads;
                                     SettingsKeys::write(SettingsKeys::autoDownloads, GlobalStruct::autoDownloads);
                                 }));
    // The enable message runs to several paragraphs, so it is left-aligned rather than centred.
    sheet->setMessageAlignment(Qt::AlignLeft);
    presentSectionSheet(sheet);
}
