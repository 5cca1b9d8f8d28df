// Construction of the main screen: the audio player first, then every view the features
// use, kept hidden until viewDidLoad places them. Construction starts no observer, timer
// or request.
#include "Player/ViewController.h"

#include "Other/SmallControls.h"
#include "Player/DiscStackView.h"
#include "Player/PlayerViews.h"
#include "platform/media/QueuedAudioPlayer.h"
#include "platform/ui/FloatSlider.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/SmallViews.h"

namespace {

AudioPlayer* ownedPlayer(AudioPlayer* given, QObject* owner)
{
    AudioPlayer* player = given ? given : new QueuedAudioPlayer;
    player->setParent(owner);
    return player;
}

} // namespace

ViewController::ViewController(AudioPlayer* givenPlayer, QObject* parent)
    : ViewControllerBase(parent)
    , m_unplaced(std::make_unique<QWidget>())
    , player(ownedPlayer(givenPlayer, this))
    , gradientTop(new GradientLayer(m_unplaced.get()))
    , gradientBottom(new GradientLayer(m_unplaced.get()))
    , btn1(new ExpandedTouchAreaButton(m_unplaced.get()))
    , btn2(new ExpandedTouchAreaButton(m_unplaced.get()))
    , playingArtwork(new ImageView(m_unplaced.get()))
    , discLayer(new ImageView(m_unplaced.get()))
    , playingArtworkShadow(new DiscStackView(m_unplaced.get()))
    , playingArtworkHighlight(new ImageView(m_unplaced.get()))
    , playingArtworkImage(new ImageView(m_unplaced.get()))
    , gradient123(new GradientLayer(m_unplaced.get()))
    , progressView(new ProgressBar(m_unplaced.get()))
    , slider(new FloatSlider(m_unplaced.get()))
    , startTime(new Button(m_unplaced.get()))
    , endTime(new Button(m_unplaced.get()))
    , playButton(new ExpandedTouchAreaButton(m_unplaced.get()))
    , backButton(new ExpandedTouchAreaButton(m_unplaced.get()))
    , forwardButton(new ExpandedTouchAreaButton(m_unplaced.get()))
    , speedButton(new ExpandedTouchAreaButton(m_unplaced.get()))
    , airplayButton(new RoutePickerView(m_unplaced.get()))
    , airplayButtonL(new RoutePickerView(m_unplaced.get()))
    , playerArm(new ImageView(m_unplaced.get()))
    , playerArmL(new ImageView(m_unplaced.get()))
    , search(new ExpandedTouchAreaButton(m_unplaced.get()))
    , dismissAffordance(new ExpandedTouchAreaButton(m_unplaced.get()))
    , segment(new SegmentedControl({}, m_unplaced.get()))
    , segmentL(new SegmentedControl({}, m_unplaced.get()))
    , tableView(nullptr)
    , tableViewSearch(new TableView(TableViewStyle::Plain, m_unplaced.get()))
    , backgroundView(new Button(m_unplaced.get()))
    , searcherView(new View(m_unplaced.get()))
    , searchTextField(new UITextFieldPadding(m_unplaced.get()))
    , nothingHere(new View(m_unplaced.get()))
    , moreButton0(new Button(m_unplaced.get()))
    , moreButton(new Button(m_unplaced.get()))
    , searchToggle(new Button(m_unplaced.get()))
{
    airplayButton->setPlayer(player);
    airplayButtonL->setPlayer(player);
}

ViewController::~ViewController()
{
    PlayableContentManager& carDisplay = PlayableContentManager::shared();
    if (carDisplay.dataSource() == this) {
        carDisplay.setDataSource(nullptr);
    }
    if (carDisplay.delegate() == this) {
        carDisplay.setDelegate(nullptr);
    }
}
