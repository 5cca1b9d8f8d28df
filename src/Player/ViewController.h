#pragma once
// The main screen: the turntable player, the audio player with its queue, and the podcast
// list panel with its search overlay; it also serves the car display. One class whose member
// functions live in the .cpp files of the feature that owns them (Player/, Library/,
// Settings/). Other screens never call it: they change GlobalStruct and post a notification
// named after the handler (notificationTable in Startup.cpp).
#include "Model/Episode.h"
#include "Model/Podcast.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/AudioItem.h"
#include "platform/system/PlayableContentManager.h"
#include "platform/ui/ContextMenu.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewControllerBase.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <memory>
#include <optional>

class Button;
class DiscStackView;
class ExpandedTouchAreaButton;
class FloatSlider;
class GradientLayer;
class ImageView;
class LongPressGestureRecognizer;
class PanGestureRecognizer;
class ProgressBar;
class QTimer;
class AlertController;
class AudioPlayer;
class AudioThing;
class RoutePickerView;
class SegmentedControl;
class SwipeGestureRecognizer;
class UITextFieldPadding;
struct FeedParseResult;
struct RSSFeed;

class ViewController : public ViewControllerBase,
                       public TableViewDataSource,
                       public TableViewDelegate,
                       public PlayableContentDataSource,
                       public PlayableContentDelegate {
    Q_OBJECT
    // Views made at construction wait here, hidden, until the load places them. Declared
    // first: the views below are made inside it.
    std::unique_ptr<QWidget> m_unplaced;

public:
    // The screen plays through `player` and takes ownership of it; without one it makes its
    // own (the default audio output). Tests hand in a player on the null output.
    explicit ViewController(AudioPlayer* player = nullptr, QObject* parent = nullptr);
    ~ViewController() override;

    // --- Stored properties, in declaration order. Views are made here and placed on load. ---
    // Nothing reads a route detector, the unattached refresh control, a first-spin flag or a
    // watch session of the screen's own, so it keeps none of them.
    AudioPlayer* const player;
    QTimer* timer = nullptr;      // the one-second playback tick while an episode is loaded
    QTimer* sleepTimer = nullptr; // the sleep timer's one-second countdown
    ContextMenuInteraction* interactionB = nullptr; // long-press menu of backButton
    ContextMenuInteraction* interactionF = nullptr; // long-press menu of forwardButton
    GradientLayer* gradientTop;
    GradientLayer* gradientBottom;
    ExpandedTouchAreaButton* const btn1;
    ExpandedTouchAreaButton* const btn2;
    ImageView* playingArtwork;
    ImageView* discLayer;
    DiscStackView* playingArtworkShadow; // paints the whole record, see DiscStackView
    ImageView* playingArtworkHighlight;
    ImageView* playingArtworkImage;
    GradientLayer* gradient123;
    ProgressBar* progressView;
    FloatSlider* slider;
    Button* startTime;
    Button* endTime;
    ExpandedTouchAreaButton* playButton;
    ExpandedTouchAreaButton* backButton;
    ExpandedTouchAreaButton* forwardButton;
    ExpandedTouchAreaButton* speedButton;
    RoutePickerView* airplayButton;
    RoutePickerView* airplayButtonL;
    ImageView* playerArm;
    ImageView* playerArmL;
    ExpandedTouchAreaButton* search;
    ExpandedTouchAreaButton* dismissAffordance;
    PanGestureRecognizer* panGesture = nullptr;     // made by setupPlayerView on the disc
    SwipeGestureRecognizer* flickGesture = nullptr; // made by setupPlayerView on the disc
    bool isList = false;
    SegmentedControl* segment;
    SegmentedControl* segmentL;
    bool doArmOnce = false;
    TableView* tableView;
    TableView* tableViewSearch;
    Button* backgroundView;
    View* searcherView;
    UITextFieldPadding* searchTextField;
    QList<PodcastPtr> podcasts;
    double keyboardHeight = 0;
    mutable bool doOnceKey = false;  // reset by every keyCommands() call
    mutable bool doOnceKey2 = false; // reset by every keyCommands() call
    View* nothingHere;
    bool isChevronTinted = false;
    Button* const moreButton0;
    Button* const moreButton;
    Button* const searchToggle;
    bool isSearchLocal = false;

    // The notifications the screen observes from its load on, in registration order, with
    // their handlers; then the keyboard and the audio-route notifications.
    struct NotificationRoute {
        QString name;
        void (ViewController::*handler)();
    };
    static const QList<NotificationRoute>& notificationTable();
    static inline const QString keyboardWillShowNotification = QStringLiteral("KeyboardWillShow");
    // Its user information: the keyboard's end frame, a rectangle.
    static inline const QString keyboardFrameEndUserInfoKey = QStringLiteral("KeyboardFrameEnd");

    // The key commands while this screen is in front.
    QList<KeyCommand> keyCommands() const override;

    // --- Start-up: watch-session callbacks (they only print) ---
    void sessionActivationDidComplete(int activationState);
    void sessionDidBecomeInactive();
    void sessionDidDeactivate();

    // --- Transport: play/pause, skips, seeking, user-activity handlers, route changes ---
    void playA();
    void pauseA();
    void backA();
    void forwardA();
    void backTap();
    void forwardTap();
    void changeSliderValue();
    void silenceSkip();
    void routeChanged();
    void chapterSelected();
    void showWelcomeAlert();
    void playTap();

    // --- Starting episodes and keeping the player's queue in step with the play queue ---
    void playNew();
    void playFromPlaylist();
    void refreshTable();
    void addToQueueNext();
    void addToQueueLast();

    // --- Restoring the last episode ---
    void updatePlayer1();

    // --- Playback tick: slider, time titles, saved position, end of episode, silence skipping ---
    void playbackTick();
    void restoredPlaybackTick();
    static QString formatPlaybackTime(float seconds);

    // --- Layout and tint ---
    void updateTint();
    void keyboardWillShow(const Notification& notification);

    // --- Pull-down chevron ---
    void chevronChange();
    void chevronChange2();
    std::pair<ExpandedTouchAreaButton*, Image> pullDownTarget() const;
    void scrollViewDidScroll();
    void didScroll(TableView& table) override; // the list table's scrolls: scrollViewDidScroll
    void scrollViewDidEndDragging(bool willDecelerate);

    // --- Now playing and remote commands ---
    void setupRemoteCommands();
    void updateNowPlayingInfo();

    // --- Player screen construction ---
    void setupPlayerView();
    void setDiscDiameter(double diameter);
    void setupToneArms(double width, double height, bool fullTablet);
    static double firstWindowScreenWidth(); // 0 without an application window

    // --- Speed and skip-interval menus ---
    void speedTap();
    std::optional<Menu> contextMenuForInteraction(ContextMenuInteraction* interaction);
    Menu skipBackwardMenu();
    Menu skipForwardMenu();

    // --- Turntable disc: rotation and scratching ---
    void draggedView(PanGestureRecognizer* sender);
    void setupRotation();
    void resumeRotation();
    void pauseRotation(); // stands the label still where it is

    // --- Sleep timer ---
    void showSleepTimerOptions();
    void startSleepTimer(int seconds);
    void cancelSleepTimer();

    // --- Key commands and menu-bar actions ---
    void playKey();
    void searchKey();
    // Presents a new screen as the root of a new navigation controller.
    void presentInNavigationController(ViewControllerBase* screen);
    void appTint();
    void appIcon();
    void siriShortcuts();
    void gesturesView();
    void episodeDetails();
    void episodeChapters();
    void viewPod();
    void handleLongPress(LongPressGestureRecognizer* recognizer);

    // --- "More" menus ---
    void moreTap();
    void themeSetting();
    void importExportSettings();
    void showExtrasMenu();
    void showShareMenu();
    void showEpisodeMenu();
    void showClearContentMenu();
    void toggleSkipSilence(); // the menu's toggle, which stores the setting (silenceSkip does not)
    void toggleSleepTimer();
    void shareEpisodeLink();

    // --- Clearing content ---
    void clearCache();
    void clearDataAndDownloads();

    // --- OPML import and export ---
    void importLibrary();
    void exportLibrary();
    void documentPickerDidPickDocuments(const QList<QUrl>& urls);
    void documentPickerWasCancelled();
    void addImportedPodcasts(const QList<PodcastPtr>& podcasts);

    // --- Region picker and top charts ---
    void changeRegion();
    void selectRegion(const QString& code);
    void selectLocalRegion();
    void showTopPodcasts(const QList<PodcastPtr>& podcasts);

    // --- Search overlay ---
    void dismissOverlay();
    void searchTap();
    void searchToggled();
    void textFieldDidChange();
    void textFieldDidBeginEditing();
    void animateSearchBarIn();
    void animateSearchBarOut();
    void expandSearchResults();
    void collapseSearchResults();
    // The read of a pasted address ends here, on the parser's thread; the page opens on the
    // GUI thread for the newest read only, while the screen still exists.
    static void handlePastedFeed(const FeedParseResult& result, const QUrl& address, QPointer<ViewController> screen,
                                 int read);
    void openPastedFeed(const RSSFeed& feed, const QUrl& address);

    // --- List panel: sections, showing and hiding ---
    void segmentChanged(int index);
    void reloadTablesLibrary();
    void popP();
    void libP();
    void topP();
    void segChanged();
    void updateLib();
    void flickedView(SwipeGestureRecognizer* sender);
    void showsTap0();
    void showsTap();

    // --- Timeline and automatic downloads ---
    void createTimeline();
    void mergeTimelineFeed(const QList<EpisodePtr>& episodes); // one subscription's feed, converted
    void downloadEpisode(const EpisodePtr& episode);
    void toggleAutomaticDownloads();

    // --- Library section header menus ---
    void moreButtonTapTimeline();
    void moreButtonTap();
    void flipTimelineOrder();
    void scrollToLibrarySection(int section);

    // --- List panel table: sections, rows and headers ---
    View* viewForHeader(TableView& table, int section) override;
    double heightForHeader(TableView& table, int section) override;
    int numberOfSections(TableView& table) override;
    int numberOfRows(TableView& table, int section) override;
    TableViewCell* cellForRow(TableView& table, const IndexPath& indexPath) override;

    // --- List panel table: selection, row menus, drag and drop ---
    void didSelectRow(TableView& table, const IndexPath& indexPath) override;
    std::optional<DragItem> itemForBeginningDrag(TableView& table, const IndexPath& indexPath) override;
    DropProposal dropSessionDidUpdate(TableView& table, const std::optional<IndexPath>& destination) override;
    void performDrop(TableView& table, const DropCoordinator& coordinator) override;
    std::optional<Menu> contextMenuForRow(TableView& table, const IndexPath& indexPath, const QPointF& point) override;
    // A row's menu acts on the record the row showed when the menu opened.
    std::optional<Menu> rowMenu(TableView& table, const IndexPath& indexPath);
    Menu popularRowMenu(const PodcastPtr& podcast);
    Menu removeFromPlaylistMenu(const EpisodePtr& episode);
    Menu removeFromSubscriptionsMenu(const PodcastPtr& podcast);
    void unsubscribeTopPodcast(const PodcastPtr& podcast);
    void removeFromPlaylist(const EpisodePtr& episode);
    void removeSubscription(const PodcastPtr& podcast);
    void moveDroppedEpisode(const DragItem& item, const IndexPath& from, const IndexPath& to);

    // --- Car display content tree: tabs, their podcasts, a podcast's episodes ---
    int numberOfChildItems(const QList<int>& indexPath) override;
    PlayableContentItemPtr contentItem(const QList<int>& indexPath) override;
    void initiatePlayback(const QList<int>& indexPath, PlaybackCompletion completion) override;
    void setTabArtwork(const PlayableContentItemPtr& item, const QString& symbolName);
    void setPodcastArtwork(const PlayableContentItemPtr& item, const QList<int>& indexPath);
    void configureEpisodeContentItem(const QList<RSSFeed>& feeds, const QList<int>& indexPath,
                                     const PlayableContentItemPtr& item);
    void setEpisodeArtwork(const PlayableContentItemPtr& item, const QList<int>& indexPath);
    void playCarPlayEpisode(const QList<int>& indexPath, const PlaybackCompletion& completion);
    void setNowPlayingItemArtwork(const std::shared_ptr<AudioThing>& item);

    // The view's size when it loads: the content size of the window that will show it.
    QSize loadedViewSize{1280, 800};

signals:
    // The list panel now shows this section (0 Popular, 1 Library, 2 Topics), however it was
    // chosen: the window's toolbar group follows it.
    void modeSelected(int mode);

protected:
    // --- Life cycle ---
    View* loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

private:
    // Episode starts and the tick (Playback.cpp, Tick.cpp).
    void startEpisode(const EpisodePtr& episode, const QStringList& podcast, bool fromPlaylist);
    // The episode and its podcast (the one title of GlobalStruct::extraDetails, none when the
    // path that chose it does not know it) become current together, saved, its position reset.
    void makeCurrentEpisode(const EpisodePtr& episode, const QStringList& podcast);
    void loadArtwork(const Episode& episode);
    bool loadEpisode(const EpisodePtr& episode, bool playWhenReady, std::optional<QImage> artwork,
                     std::optional<double> initialTime = std::nullopt);
    void startTickTimer(void (ViewController::*tick)());
    void tick(bool restored);
    // The length of the episode playing: the player's, or until the player knows it the one
    // its feed gave (0 when neither knows it).
    double knownLength() const;
    void markPlayed(const QString& streamUrl);
    AudioItemPtr m_loadedItem; // the item the last start or restore loaded into the player
    double m_loadedFeedLength = 0; // the length the feed gave for that item's episode, 0 when none
    AudioItemPtr m_clearedItem; // the item loaded when the library was cleared: its position and end are not saved
    QStringList m_marksAwaitingRead; // played marks waiting for the library's first read

    // The two looks of the player screen (Transport.cpp).
    void applyPlayerLook(bool playing);

    // Start-up steps of viewDidLoad.
    void registerObservers();
    void readSettings();
    void readGestureAndOrderSettings();
    void readSegmentSetting();
    void makeListPanelControls(double panelOffset);
    void makeDismissAffordance(double panelOffset);
    void makeListTable();
    void makeEmptyLibraryNotice(QWidget* parent);
    void configureAudioSession();
    void readdQueue();
    void installQuickActions();
    void sendBookmarksToWatch();

    // The list panel (Library/).
    void selectMode(int mode);
    void reloadListPanel();
    QTimer* m_listReloadFrame = nullptr; // runs for a frame after refreshTable reloaded the list
    bool m_listReloadOwed = false;       // refreshTable asked again within that frame
    void updateEmptyLibraryNotice();
    void showPanelInMode(int mode);
    void moveDiscForPanel(bool panelShown, bool wide);
    void placeControlsForPanel(bool panelShown, bool wide);
    View* makeLibraryHeader(TableView& table, int section);
    void openPodcastPage(const PodcastPtr& podcast);
    void presentSectionSheet(AlertController* sheet);

    // The top chart (Library/Region.cpp) and the search overlay (Library/Search.cpp). Answers
    // count: one that does not answer the newest request of its kind is dropped, so a slow
    // answer never replaces a newer one.
    void requestTopPodcasts();
    int m_chartRequest = 0;
    void animateOverlay(void (ViewController::*changes)());
    void runSearch(const QString& text); // local or online, as the toggle stands
    void searchSubscriptions(const QString& text);
    void searchDirectory(const QString& term);
    void readPastedFeed(const QString& text);
    int m_searchRequest = 0;   // also counts local searches and closings
    int m_pastedFeedRead = 0;
};
