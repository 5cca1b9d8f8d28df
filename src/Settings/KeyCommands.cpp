// The main screen's key commands and the two actions that run once per key press.
#include "Player/ViewController.h"

#include "Model/GlobalStruct.h"
#include "Other/SmallControls.h"
#include "platform/foundation/Localization.h"
#include "platform/media/QueuedAudioPlayer.h"

namespace {

// Letters become their Qt key through upper case, since Qt::Key_A to Qt::Key_Z equal the ASCII
// codes of 'A' to 'Z': 'k' gives 'K', which is Qt::Key_K. Qt maps ControlModifier to the Command
// key on macOS.
QKeySequence cmdShift(char key)
{
    return QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key(QChar::toUpper(key))));
}

QKeySequence cmd(Qt::Key key)
{
    return QKeySequence(QKeyCombination(Qt::ControlModifier, key));
}

} // namespace

QList<KeyCommand> ViewController::keyCommands() const
{
    // The once-per-press guards are reset each time the command list is asked for; playKey and
    // searchKey then act only on their first call after that.
    doOnceKey = false;
    doOnceKey2 = false;
    auto* self = const_cast<ViewController*>(this);
    const auto command = [self](const QKeySequence& input, const char* title, void (ViewController::*action)()) {
        return KeyCommand{input, Localization::tr(title), [self, action] { (self->*action)(); }};
    };
    // While the search field is being edited, only Escape is offered, and it dismisses the
    // overlay; no other command is listed.
    if (searchTextField->isEditing()) {
        return {command(QKeySequence(Qt::Key_Escape), "Search", &ViewController::dismissOverlay)};
    }
    // Space's title reads Pause or Play from isPlaying at the moment the list is built, not when
    // the key is pressed.
    QList<KeyCommand> commands = {
        command(QKeySequence(Qt::Key_Space), GlobalStruct::isPlaying ? "Pause" : "Play", &ViewController::playKey),
        command(cmd(Qt::Key_Right), "Skip Forwards", &ViewController::forwardTap),
        command(cmd(Qt::Key_Left), "Skip Backwards", &ViewController::backTap),
        command(cmdShift('k'), "Toggle Skipping Silence", &ViewController::silenceSkip),
        command(cmdShift('p'), "Change Playback Speed", &ViewController::speedTap),
    };
    // The lists command is offered only when not in landscape, and its title follows isList.
    if (!isLandscape()) {
        commands.append(command(cmdShift('l'), isList ? "Dismiss Podcast Lists" : "View Podcast Lists",
                                &ViewController::showsTap));
    }
    // The three episode commands are listed only while the player holds at least one item.
    if (player->itemCount() > 0) {
        commands.append(command(cmdShift('d'), "Episode Details", &ViewController::episodeDetails));
        commands.append(command(cmdShift('c'), "Episode Chapters", &ViewController::episodeChapters));
        commands.append(command(cmdShift('a'), "All Episodes in Podcast", &ViewController::viewPod));
    }
    commands.append({
        command(cmdShift('t'), "App Tint", &ViewController::appTint),
        command(cmdShift('i'), "App Icon", &ViewController::appIcon),
        command(cmdShift('r'), "Change Region", &ViewController::changeRegion),
        command(cmdShift('u'), "Siri Shortcuts", &ViewController::siriShortcuts),
        command(cmdShift('g'), "Gestures", &ViewController::gesturesView),
        command(cmd(Qt::Key_F), "Search", &ViewController::searchKey),
        command(cmdShift('i'), "Import Podcasts", &ViewController::importLibrary),
        command(cmdShift('e'), "Export Podcasts", &ViewController::exportLibrary),
    });
    return commands;
}

void ViewController::playKey()
{
    if (!doOnceKey2) {
        doOnceKey2 = true;
        playTap();
    }
}

void ViewController::searchKey()
{
    if (!doOnceKey) {
        doOnceKey = true;
        searchTap();
    }
}
