// Start-up of the main screen: what viewDidLoad and viewDidAppear do, step by step, and the
// table of notifications through which the rest of the program drives the screen.
#include "Player/ViewController.h"

#include "Cells/CategoryCell.h"
#include "Cells/ShowCell.h"
#include "Model/AudioThing.h"
#include "Model/GlobalStruct.h"
#include "Other/GlobalExtensions.h"
#include "Other/SmallControls.h"
#include "Player/PlayerViews.h"
#include "Services/CloudDataManager.h"
#include "Services/SettingsKeys.h"
#include "Services/WatchSessionManager.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/AudioSession.h"
#include "platform/media/QueuedAudioPlayer.h"
#include "platform/system/ShortcutItems.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/SegmentedControl.h"

namespace {

// The symbol look of the list-panel buttons.
constexpr SymbolConfiguration panelSymbols{22, SymbolWeight::Semibold};

// Titles of the three sections, in segment order. Their indices 0 to 2 are the range
// readSegmentSetting accepts.
QStringList sectionTitles()
{
    return {Localization::tr("Popular"), Localization::tr("Library"), Localization::tr("Topics")};
}

Image panelSymbol(const char* name)
{
    // Half-transparent label colour for the search and dismiss buttons.
    return Image::systemSymbol(QString::fromLatin1(name), panelSymbols)
        .tinted(Colors::label().withAlphaComponent(0.5));
}

// Moves a view made at construction into its place on screen.
void place(QWidget* child, QWidget* parent)
{
    child->setParent(parent);
    child->show();
}

} // namespace

// Maps each notification name to the parameterless member it runs. Some names differ from their
// handlers, for example "playP" runs playA and "settingsTap" runs moreTap. The table is built
// once, on the first call.
const QList<ViewController::NotificationRoute>& ViewController::notificationTable()
{
    static const QList<NotificationRoute> table = {
        {QStringLiteral("playNew"), &ViewController::playNew},
        {QStringLiteral("refreshTable"), &ViewController::refreshTable},
        {QStringLiteral("addToQueueNext"), &ViewController::addToQueueNext},
        {QStringLiteral("addToQueueLast"), &ViewController::addToQueueLast},
        {QStringLiteral("setupRotation"), &ViewController::setupRotation},
        {QStringLiteral("updateTint"), &ViewController::updateTint},
        {QStringLiteral("reloadTablesLibrary"), &ViewController::reloadTablesLibrary},
        {QStringLiteral("chevronChange"), &ViewController::chevronChange},
        {QStringLiteral("chevronChange2"), &ViewController::chevronChange2},
        {QStringLiteral("popP"), &ViewController::popP},
        {QStringLiteral("libP"), &ViewController::libP},
        {QStringLiteral("topP"), &ViewController::topP},
        {QStringLiteral("playP"), &ViewController::playA},
        {QStringLiteral("pauseP"), &ViewController::pauseA},
        {QStringLiteral("forwP"), &ViewController::forwardA},
        {QStringLiteral("backwP"), &ViewController::backA},
        {QStringLiteral("settingsTap"), &ViewController::moreTap},
        {QStringLiteral("searchThis"), &ViewController::searchTap},
        {QStringLiteral("segChanged"), &ViewController::segChanged},
        {QStringLiteral("chapterSelected"), &ViewController::chapterSelected},
        {QStringLiteral("updatePlayer1"), &ViewController::updatePlayer1},
        {QStringLiteral("updateLib"), &ViewController::updateLib},
        {QStringLiteral("createTimeline"), &ViewController::createTimeline},
    };
    return table;
}

void ViewController::registerObservers()
{
    // A post from another thread reaches its handler on the GUI thread (the centre queues it).
    NotificationCenter& center = NotificationCenter::defaultCenter();
    for (const NotificationRoute& route : notificationTable()) {
        // The member pointer is copied into each closure, so every observer calls its own handler
        // on this controller.
        const auto handler = route.handler;
        center.addObserver(route.name, this, [this, handler](const Notification&) { (this->*handler)(); });
    }
    // The keyboard and audio-route notifications are wired outside the table. The keyboard handler
    // receives the notification itself.
    center.addObserver(keyboardWillShowNotification, this,
                       [this](const Notification& notification) { keyboardWillShow(notification); });
    center.addObserver(AudioSession::routeChangeNotification, this, [this](const Notification&) { routeChanged(); });
    // The lists are read after the first frame and again on each activation: the panel shows
    // what was read, also when a quick action chose the Library before the first read.
    connect(&CloudDataManager::shared(), &CloudDataManager::libraryFilesRead, this, &ViewController::reloadListPanel);
}

void ViewController::readSettings()
{
    // Read as a double and narrowed to float, the type that speedTitle compares against.
    GlobalStruct::playbackSpeed = float(SettingsKeys::readOrFallback(SettingsKeys::playbackSpeed));
    // Falls back to systemIndigo when no colour can be read for the tint key.
    GlobalStruct::baseTint =
        colorForKey(UserDefaults::standard(), SettingsKeys::baseTint.keyName()).value_or(Color::systemIndigo());
    GlobalStruct::countryCode = SettingsKeys::readOrFallback(SettingsKeys::countryCode);
    GlobalStruct::backwardsSeconds = SettingsKeys::readOrFallback(SettingsKeys::backwardsSeconds);
    GlobalStruct::forwardsSeconds = SettingsKeys::readOrFallback(SettingsKeys::forwardsSeconds);
}

void ViewController::readGestureAndOrderSettings()
{
    // Each of these writes its fallback back when the key is missing or of another type.
    GlobalStruct::scratchTurntableEnabled = SettingsKeys::readOrFallback(SettingsKeys::gesture1);
    GlobalStruct::swipeUpEnabled = SettingsKeys::readOrFallback(SettingsKeys::gesture2);
    GlobalStruct::longPressEnabled = SettingsKeys::readOrFallback(SettingsKeys::gesture3);
    GlobalStruct::skipSilence = SettingsKeys::readOrFallback(SettingsKeys::skipsilence);
    GlobalStruct::autoDownloads = SettingsKeys::readOrFallback(SettingsKeys::autoDownloads);
    isSearchLocal = SettingsKeys::readOrFallback(SettingsKeys::isSearchLocal);
    GlobalStruct::currentOrderNormal = SettingsKeys::readOrFallback(SettingsKeys::currentOrderNormal);
    GlobalStruct::currentOrderNormal2 = SettingsKeys::readOrFallback(SettingsKeys::currentOrderNormal2);
    GlobalStruct::pullDownGesture = SettingsKeys::readOrFallback(SettingsKeys::pullDownGesture);
}

void ViewController::readSegmentSetting()
{
    // A stored section outside 0 to 2 is ignored; anything but an integer resets to 0.
    const std::optional<qint64> index = UserDefaults::standard().intValue(SettingsKeys::segseg.keyName());
    // Example: a stored 5 returns here and leaves segmentIndex and both controls as they were. A
    // missing value falls through to 0.
    if (index && (*index < 0 || *index > 2)) {
        return;
    }
    GlobalStruct::segmentIndex = index ? int(*index) : 0;
    // Both controls need to exist here. This must also follow makeListPanelControls, which resets
    // them to 0.
    segment->setSelectedSegmentIndex(GlobalStruct::segmentIndex);
    segmentL->setSelectedSegmentIndex(GlobalStruct::segmentIndex);
}

View* ViewController::loadView()
{
    auto* mainView = new View;
    // The root view starts at loadedViewSize, and the player and panel layouts are computed from
    // that size.
    mainView->resize(loadedViewSize);
    return mainView;
}

void ViewController::makeListPanelControls(double panelOffset)
{
    View* mainView = view();
    const double width = mainView->width();
    const double height = mainView->height();

    segment->setTitles(sectionTitles());
    segment->setSelectedSegmentIndex(0);
    segment->resize(segment->sizeHint());
    segment->setCenter(QPointF(width / 2, height / 2));
    QRectF frame = segment->frame();
    // The segment is centred horizontally first, then its top is moved to (width − panelOffset) /
    // 2 + 50. A 390-point phone with offset 120 gives 185.
    frame.moveTop((width - panelOffset) * 0.5 + 50);
    segment->setFrame(frame);
    connect(segment, &SegmentedControl::valueChanged, this, &ViewController::segmentChanged);
    segment->setAlpha(0);
    place(segment, mainView);

    segmentL->setTitles(sectionTitles());
    segmentL->setSelectedSegmentIndex(0);
    // Both controls report to segmentChanged, so either one switches the section.
    connect(segmentL, &SegmentedControl::valueChanged, this, &ViewController::segmentChanged);
    segmentL->setAlpha(0); // the window's root has no navigation bar to hold it

    // The search button sits in the same row 3 points higher and 60 points from the right edge, at
    // (330, 182) for the phone above.
    search->setFrame(QRectF(width - 60, (width - panelOffset) * 0.5 + 47, 40, 40));
    search->setBackgroundColor(Colors::clear());
    search->setImage(panelSymbol("magnifyingglass"));
    search->addAction([this] { searchTap(); });
    search->setAlpha(0);
    place(search, mainView);
}

void ViewController::makeDismissAffordance(double panelOffset)
{
    View* mainView = view();
    // In landscape the height takes the width's part. In portrait, a width of 390 gives y 182,
    // level with the search button.
    const double d = isLandscape() ? mainView->height() : mainView->width();
    dismissAffordance->setFrame(QRectF(20, (d - panelOffset) * 0.5 + 47, 40, 40));
    dismissAffordance->setBackgroundColor(Colors::clear());
    dismissAffordance->setImage(panelSymbol("chevron.up"));
    dismissAffordance->addAction([this] { showsTap0(); });
    dismissAffordance->setAlpha(0);
    place(dismissAffordance, mainView);
}

void ViewController::makeEmptyLibraryNotice(QWidget* parent)
{
    // Keeps the notice's top-left corner and gives it a 280 × 300 box. The moon and the text below
    // are its children and move with it.
    nothingHere->setFrame(QRectF(nothingHere->frame().topLeft(), QSizeF(280, 300)));
    nothingHere->setBackgroundColor(Colors::clear());
    nothingHere->setAlpha(0);
    place(nothingHere, parent);

    auto* moon = new ImageView(nothingHere);
    moon->setFrame(QRectF(0, 50, 280, 100));
    moon->setImage(Image::systemSymbol(QStringLiteral("moon.stars"), {22, SymbolWeight::UltraLight})
                       .tinted(Colors::secondaryLabel().withAlphaComponent(0.25)));
    moon->setContentMode(ContentMode::AspectFit);
    moon->setBackgroundColor(Colors::clear());

    auto* notice = new Label(nothingHere);
    notice->setFrame(QRectF(0, 180, 280, 100));
    notice->setText(Localization::tr(
        "Subscribe to podcasts or add episodes to the playlist for them to show up here in the library."));
    notice->setTextColor(Colors::secondaryLabel().withAlphaComponent(0.35));
    notice->setFont(Fonts::preferred(TextStyle::Body));
    notice->setTextAlignment(Qt::AlignHCenter);
    notice->setNumberOfLines(0);
}

void ViewController::makeListTable()
{
    // Any earlier table is deleted first, so calling this again replaces the table instead of
    // adding a second one.
    delete tableView;
    tableView = new TableView(TableViewStyle::Plain, view());
    tableView->setFrame(QRectF());
    // Four reuse identifiers share the ShowCell class.
    for (const char* identifier : {"ShowCell", "ShowCellT", "ShowCell2", "ShowCell3"}) {
        tableView->registerClass<ShowCell>(QString::fromLatin1(identifier));
    }
    tableView->registerClass<CategoryCell>(QStringLiteral("CategoryCell"));
    tableView->setDataSource(this);
    tableView->setDelegate(this);
    tableView->setBackgroundColor(Colors::background());
    tableView->setEstimatedRowHeight(TableViewDelegate::automaticDimension);
    tableView->setShowsVerticalScrollIndicator(false);
    tableView->setInsertionMarkColor(GlobalStruct::baseTint); // where a dragged playlist row lands
    // Shown, but fully transparent.
    Views::setAlpha(tableView, 0);
    tableView->show();

    // The "more" buttons of the Library headers; each header that shows one takes it in.
    const Image ellipsis = Image::systemSymbol(QStringLiteral("ellipsis"), panelSymbols).tinted(Colors::secondaryLabel());
    // One ellipsis picture serves both buttons; they differ only in their actions.
    for (Button* more : {moreButton0, moreButton}) {
        more->setImage(ellipsis);
        more->setBackgroundColor(Colors::clear());
    }
    moreButton0->addAction([this] { moreButtonTapTimeline(); });
    moreButton->addAction([this] { moreButtonTap(); });
}

void ViewController::configureAudioSession()
{
    QString error;
    AudioSession& session = AudioSession::shared();
    // If the category cannot be set, the short-circuit skips activation. Either failure prints the
    // message left in error.
    if (!session.setCategory(AudioSession::Category::Playback, AudioSession::Mode::Default, &error) ||
        !session.setActive(true, &error)) {
        Console::print(error);
    }
}

void ViewController::readdQueue()
{
    // Each queued episode goes in at the play queue's length, which the player only takes
    // while its own queue is longer; a refusal is reported and the loop goes on.
    const int position = int(GlobalStruct::queuedEpisodes.size());
    for (const EpisodePtr& episode : GlobalStruct::queuedEpisodes) {
        // Each episode becomes a stream item that carries only its stream URL.
        auto item = std::make_shared<AudioThing>(episode->streamUrl, std::nullopt, std::nullopt, std::nullopt,
                                                 SourceType::Stream, std::nullopt, std::nullopt);
        if (!player->insert({item}, position)) {
            Console::print(QStringLiteral("error adding to queue"));
        }
    }
}

void ViewController::installQuickActions()
{
    // The localised title is passed twice, once as the item's title and again as its last field.
    const auto item = [](const char* type, const char* title, const char* symbol) {
        const QString text = Localization::tr(title);
        return ShortcutItem{QString::fromLatin1(type), text, QString::fromLatin1(symbol), text};
    };
    ShortcutItems::setItems({
        item("com.velloraph.Vello.popularP", "Popular", "star"),
        item("com.velloraph.Vello.libraryP", "Library", "moon"),
        item("com.velloraph.Vello.topicsP", "Topics", "cube.box"),
    });
}

void ViewController::viewDidLoad()
{
    // The batch lives until the end of viewDidLoad, so the fallbacks written back by the settings
    // reads are saved in one go.
    const UserDefaults::Batch settingsWrites(UserDefaults::standard()); // one save for all write-backs
    View* mainView = view();
    mainView->setBackgroundColor(Colors::background());
    // Observers are registered first, so posts made from here on reach their handlers.
    registerObservers();
    // Settings are read before any view setup, because the slider tint, the skip symbols, the
    // speed title, the table's insertion mark and the picker's active tint all use them.
    readSettings();
    View::setDefaultTintColor(Colors::label());
    const double panelOffset = (idiom() == UserInterfaceIdiom::Pad && !isSplitScreen()) ? 280 : 120;
    readGestureAndOrderSettings();
    // The stored speed becomes the player's rate from the start.
    player->wrapper().setRate(GlobalStruct::playbackSpeed);
    makeListPanelControls(panelOffset);
    // This follows makeListPanelControls, which sets both segments to 0, so the stored section
    // overrides that.
    readSegmentSetting();
    makeDismissAffordance(panelOffset);
    makeListTable();
    makeEmptyLibraryNotice(tableView);

    // gradientTop is only coloured and hidden here, with no parent set. gradientBottom goes under
    // the main view but also starts hidden.
    gradientTop->setColors({Colors::background(), Colors::background().withAlphaComponent(0)});
    gradientTop->hide();
    gradientBottom->setColors({Colors::background().withAlphaComponent(0), Colors::background()});
    gradientBottom->setParent(mainView);
    gradientBottom->hide();

    requestTopPodcasts();
    configureAudioSession();
    // Needs the settings and the audio session set above; it also clears armNeedsSetup.
    setupPlayerView();

    airplayButtonL->setFrame(QRectF(airplayButtonL->frame().topLeft(), QSizeF(50, 50)));
    airplayButtonL->setBackgroundColor(Colors::clear());
    airplayButtonL->setTintColor(Colors::label().withAlphaComponent(0.35));
    // The picker's symbol takes the base tint while active and a faint label colour otherwise.
    airplayButtonL->setActiveTintColor(GlobalStruct::baseTint);
    airplayButtonL->setAlpha(0);
    place(airplayButtonL, mainView);
    airplayButtonL->setPointerInteraction(true);
    // The picker lists the output devices; following them starts the audio engine, which at
    // start-up waits until the window is up.
    player->startRouteDetection();

    setupRemoteCommands();
    updatePlayer1();
    // Runs after the player view exists and puts the stored episodes back into the player's queue.
    readdQueue();
    installQuickActions();
}

void ViewController::sendBookmarksToWatch()
{
    WatchSessionManager::shared().sendBookmarks();
}

void ViewController::viewDidAppear(bool)
{
    PlayableContentManager& carDisplay = PlayableContentManager::shared();
    // This runs on every appearance: the car display is reattached and reloaded, and the bookmarks
    // are sent again.
    carDisplay.setDataSource(this);
    carDisplay.setDelegate(this);
    carDisplay.reloadData();
    sendBookmarksToWatch();
}

// The main screen is never a watch session's delegate; these only report.
void ViewController::sessionActivationDidComplete(int activationState)
{
    // Prints the activation state as a number.
    Console::print(QStringLiteral("active: ") + QString::number(activationState));
}

void ViewController::sessionDidBecomeInactive()
{
    Console::print(QStringLiteral("inactive"));
}

void ViewController::sessionDidDeactivate()
{
    Console::print(QStringLiteral("deactivate"));
}
