#include "Episodes/EpisodesViewController.h"

#include "Model/GlobalStruct.h"
#include "Other/SmallControls.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Haptics.h"

EpisodesViewController::EpisodesViewController(QObject* parent)
    : ViewControllerBase(parent)
{
}

void EpisodesViewController::viewDidLoad()
{
    view()->setBackgroundColor(Colors::background());
    if (!GlobalStruct::currentPodcast.isEmpty()) {
        m_podcast = GlobalStruct::currentPodcast.first();
        setTitle(m_podcast->trackName.value_or(QString()));
    }
    if (isFromMain) {
        navigationItem()->setLeftBarButtonItem(makeCloseButton([this] { closeTap(); }));
    }
}

void EpisodesViewController::closeTap()
{
    Haptics::impact();
    dismiss(true);
}

QList<KeyCommand> EpisodesViewController::keyCommands() const
{
    return {dismissKeyCommand([this] { const_cast<EpisodesViewController*>(this)->closeTap(); })};
}
