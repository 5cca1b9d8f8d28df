// The share-clip screen: its construction, layout, the turntable picture, the two rows with
// their picker wheels, the time format and closing.
#include "Clip/ShareClipViewController.h"

#include "Model/AudioThing.h"
#include "Model/GlobalStruct.h"
#include "Other/SmallControls.h"
#include "Player/DiscStackView.h"
#include "Player/PlayerViews.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Localization.h"
#include "platform/media/QueuedAudioPlayer.h"
#include "platform/net/ImageLoader.h"
#include "platform/system/NowPlayingInfoCenter.h"
#include "platform/system/RemoteCommandCenter.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Haptics.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/SmallViews.h"
#include "platform/ui/ValueCell.h"

#include <QTimer>
#include <cmath>
#include <limits>

namespace {

// Registered for ValueCell in viewDidLoad and dequeued in cellForRow; the two uses must match.
const QString kCellIdentifier = QStringLiteral("settingsCell");
// The key of the endless spin; startRotation removes all animations before adding it again.
const QString kRotationKey = QStringLiteral("rotationanimationkey");
// Side of the square off-screen picture that gets recorded; setupClipView derives the record's
// size from it.
constexpr double kPictureSide = 500.0;
// This cap also bounds audioStartTenths and startRowCount, so the start wheel holds at most 360001
// rows.
constexpr int kMaximumStartSeconds = 100 * 3600; // a feed's duration beyond this is not believed
constexpr double kPickerHeight = 216.0;
// The choices of the length wheel; it opens on row 1, the 15 seconds that offsetTime and a Run
// also start from.
constexpr int kLengths[] = {10, 15, 20, 25, 30};

// E.g. 15 gives "+15s"; used for both the row's detail and the wheel's rows.
QString lengthTitle(int seconds)
{
    return QStringLiteral("+%1s").arg(seconds);
}

// The preview player: on the null output in tests, else the default one; it reports to
// now-playing and command centres of its own, which nothing publishes.
AudioPlayer* makePreviewPlayer(QObject* owner)
{
    QueuedAudioPlayer::Options options;
    options.nowPlayingInfoCenter = new NowPlayingInfoCenter;
    options.remoteCommandCenter = new RemoteCommandCenter;
    // Parenting the centres to the owner ties their lifetime to the screen; the destructor deletes
    // the player first, so it never outlives them.
    options.nowPlayingInfoCenter->setParent(owner);
    options.remoteCommandCenter->setParent(owner);
    return new QueuedAudioPlayer(options, owner);
}

// The soft drop shadow that setupButton gives all three round buttons.
const View::Shadow kButtonShadow{Qt::black, 0.12, QPointF(0, 24), 26};

} // namespace

// Every view is created up front as a child of m_unplaced, a holder widget with no parent, and is
// moved onto the root, the table or the picture later as the screen builds itself. A player passed
// in is used; otherwise a fresh preview player is made.
ShareClipViewController::ShareClipViewController(AudioPlayer* previewPlayer, QObject* parent)
    : ViewControllerBase(parent)
    , m_unplaced(std::make_unique<QWidget>())
    , firstSection{Localization::tr("Start Time"), Localization::tr("End Time")}
    , btn1(new ExpandedTouchAreaButton(m_unplaced.get()))
    , containerView(new View(m_unplaced.get()))
    , player(previewPlayer ? previewPlayer : makePreviewPlayer(this))
    , playingArtwork(new ImageView(m_unplaced.get()))
    , discLayer(new ImageView(m_unplaced.get()))
    , playingArtworkShadow(new DiscStackView(m_unplaced.get()))
    , playingArtworkHighlight(new ImageView(m_unplaced.get()))
    , playingArtworkImage(new ImageView(m_unplaced.get()))
    , gradient123(new GradientLayer(m_unplaced.get()))
    , playerArm(new ImageView(m_unplaced.get()))
    , timer(new QTimer(this))
    , timer2(new QTimer(this))
    , timeText(new Label(m_unplaced.get()))
    , playButton(new ExpandedTouchAreaButton(m_unplaced.get()))
    , backButton(new ExpandedTouchAreaButton(m_unplaced.get()))
    , forwardButton(new ExpandedTouchAreaButton(m_unplaced.get()))
    , activityView(new ActivityIndicator(ActivityIndicator::Style::Medium, m_unplaced.get()))
{
    // Reparented to the screen whichever way it came, so a passed-in player is deleted by the
    // destructor too.
    player->setParent(this);
    // Both timers count ticks: the preview counts against offsetTime, the recording against the
    // run's seconds.
    for (QTimer* tick : {timer, timer2}) {
        tick->setInterval(tickMilliseconds);
    }
    // timer drives the clip recording; timer2 drives the preview.
    connect(timer, &QTimer::timeout, this, &ShareClipViewController::recordingTimerFired);
    connect(timer2, &QTimer::timeout, this, &ShareClipViewController::previewTimerFired);
}

ShareClipViewController::~ShareClipViewController()
{
    // A closed screen neither plays on nor finishes its clip. Its views may be gone already
    // (the sheet that showed them goes first); the recorder goes with the screen.
    cancelRun();
    player->stop();
    delete player; // before the centres it reports to
}

// Presents a new screen inside its own navigation controller. It returns null and presents nothing
// when there is no current episode, whose stream the preview and clip need.
ShareClipViewController* ShareClipViewController::presentOver(ViewControllerBase* presenter)
{
    if (GlobalStruct::currentEpisode.isEmpty()) {
        return nullptr;
    }
    auto* screen = new ShareClipViewController;
    presenter->present(new NavigationController(screen), true);
    return screen;
}

// Every run exports to this same file name, and the share sheet is given this file.
QString ShareClipViewController::clipPath()
{
    return AppPaths::documentsDir() + QStringLiteral("/VelloraphClip.mp4");
}

// E.g. 3725.9 seconds is cut to 3725: hours 1, minutes 62 - 60 = 2, seconds 5, giving "01:02:05".
// Hours take two digits or more.
QString ShareClipViewController::formatTime(float seconds)
{
    if (!std::isfinite(seconds)) {
        return QStringLiteral("00:00:00");
    }
    // Clamped into the whole numbers' range, where the cut toward zero is defined.
    const auto s = static_cast<long long>(std::clamp(double(seconds), -1e15, 1e15));
    const long long hours = s / 3600;
    const long long minutes = s / 60 - hours * 60;
    return QString::asprintf("%02lld:%02lld:%02lld", hours, minutes, s % 60);
}

// Whole tenths for the exporter, cut toward zero: 12.37 gives 123. A non-finite or non-positive
// start gives 0, and anything past 100 hours gives 3600000.
qint64 ShareClipViewController::audioStartTenths(float seconds)
{
    const float tenths = seconds * 10.0f;
    if (!std::isfinite(tenths) || tenths <= 0.0f) {
        return 0;
    }
    return static_cast<qint64>(std::min(tenths, float(kMaximumStartSeconds) * 10.0f));
}

// One row per whole second from 0 to the duration inclusive: 59.6 gives floor 59 plus 1 = 60 rows.
// An unknown, non-finite or negative duration leaves only row 0.
int ShareClipViewController::startRowCount(std::optional<double> duration)
{
    if (!duration || !std::isfinite(*duration) || *duration < 0.0) {
        return 1;
    }
    return int(std::min(std::floor(*duration), double(kMaximumStartSeconds))) + 1;
}

void ShareClipViewController::viewDidLoad()
{
    View* root = view();
    root->setBackgroundColor(Colors::background());
    // The bar blends into the screen: no background image, no shadow line, and a half-transparent
    // tint.
    if (NavigationController* navigation = navigationController()) {
        NavigationBar* bar = navigation->navigationBar();
        bar->setTintColor(Colors::label().withAlphaComponent(0.5));
        bar->setBackgroundImageEmpty(true);
        bar->setBackgroundColor(Colors::background());
        bar->setShadowHidden(true);
    }
    setTitle(Localization::tr("Share Clip"));
    // The start is read before the rows are made: row 0 shows it.
    currentStartTime = GlobalStruct::currentEpisodeTime;

    btn1->setImage(Image::systemSymbol(QStringLiteral("xmark"), {22, SymbolWeight::Semibold})
                       .tinted(Colors::label().withAlphaComponent(0.5)));
    btn1->setFrame(QRectF(0, 0, 30, 30));
    btn1->addAction([this] { dismissTap(); });
    btn1->setAccessibleName(Localization::tr("Dismiss"));
    // The dismiss button sits on the left of the navigation bar; Escape-style dismissal goes
    // through keyCommands to the same dismissTap.
    navigationItem()->setLeftBarButtonItem(btn1, true);

    // The table spans the root between the safe-area side insets; viewDidLayoutSubviews recomputes
    // this frame on each layout.
    tableView = new TableView(TableViewStyle::InsetGrouped, root);
    tableView->registerClass<ValueCell>(kCellIdentifier);
    tableView->setDelegate(this);
    tableView->setDataSource(this);
    tableView->setBackgroundColor(Colors::clear());
    tableView->setShowsVerticalScrollIndicator(false);
    tableView->setFrame(QRectF(safeAreaInsets().left(), 0, root->width() - safeAreaInsets().left() - safeAreaInsets().right(),
                               root->height()));
    tableView->show();
    tableView->reloadData();

    // The spinner leaves the holder for the root and stays hidden until a clip run shows it.
    activityView->setParent(root);
    activityView->hide();

    // Shared setup for the round buttons. Each action is a member pointer called on this screen.
    // The buttons become children of the table, so placeButtons works in the table's coordinates.
    const auto setupButton = [this](ExpandedTouchAreaButton* button, const Color& background, const char* symbol,
                                    double pointSize, double alpha, void (ShareClipViewController::*action)()) {
        button->setBackgroundColor(background);
        button->setShadow(kButtonShadow);
        button->setImage(Image::systemSymbol(QString::fromLatin1(symbol), {pointSize, SymbolWeight::Regular})
                             .tinted(Colors::label().withAlphaComponent(alpha)));
        button->addAction([this, action] { (this->*action)(); });
        button->setParent(tableView);
        button->setPointerInteraction(true);
        button->hide(); // until the first layout places them
    };
    // Play is the large filled button; back and forward are clear and fainter.
    setupButton(playButton, Colors::grayInDark(), "play.fill", 34, 0.75, &ShareClipViewController::playTap);
    setupButton(backButton, Colors::clear(), "gobackward", 26, 0.35, &ShareClipViewController::backTap);
    setupButton(forwardButton, Colors::clear(), "checkmark.circle", 26, 0.35, &ShareClipViewController::forwardTap);

    // currentStartTime is already set at this point, so the player can seek to it.
    loadPreview();
}

void ShareClipViewController::loadPreview()
{
    // Without a current episode only an error line is printed and the player loads nothing.
    if (GlobalStruct::currentEpisode.isEmpty()) {
        Console::print(QStringLiteral("err"));
        return;
    }
    const EpisodePtr episode = GlobalStruct::currentEpisode.first();
    // The episode's stream address is loaded as a stream source; every other optional field is
    // left empty.
    const auto item = std::make_shared<AudioThing>(episode->streamUrl, std::nullopt, std::nullopt, std::nullopt,
                                                   SourceType::Stream, std::nullopt, std::nullopt);
    if (!player->load(item, false)) {
        Console::print(QStringLiteral("err"));
        return;
    }
    // The first preview starts at the main player's position.
    player->seek(currentStartTime);
}

// The buttons are placed once, when the screen first appears: the sheet that shows the screen
// gives the view its size only when it lays it out.
void ShareClipViewController::placeButtons()
{
    // The table's size is zero until the sheet lays the view out. In that case nothing is placed,
    // and the next viewDidAppear tries again.
    const double TW = tableView->width();
    const double TH = tableView->height();
    if (m_buttonsPlaced || TW <= 0 || TH <= 0) {
        return;
    }
    m_buttonsPlaced = true;
    // Each entry gives a button, its diameter and its centre x. All sit at 3.5 fifths of the
    // height. E.g. a 400 by 800 table puts play at (200, 560), back at (80, 560) and forward at
    // (320, 560).
    const std::tuple<ExpandedTouchAreaButton*, double, double> places[] = {
        {playButton, 90, TW * 0.5}, {backButton, 70, TW / 5}, {forwardButton, 70, TW / 5 * 4}};
    for (const auto& [button, size, x] : places) {
        button->setFrame(QRectF(0, 0, size, size));
        button->setCenter(QPointF(x, TH / 5 * 3.5));
        // A radius of half the side makes each button a circle.
        button->setCornerRadius(size / 2);
        button->show();
    }
}

void ShareClipViewController::viewDidLayoutSubviews()
{
    const View* root = view();
    const QMargins insets = safeAreaInsets();
    // The same frame as in viewDidLoad, redone for the current size and insets.
    tableView->setFrame(QRectF(insets.left(), 0, root->width() - insets.left() - insets.right(), root->height()));
    // The picture sits far off screen: the recorder captures it, and the user does not see it.
    containerView->setFrame(QRectF(-1000, -1000, kPictureSide, kPictureSide));
    playingArtwork->setBorderColor(Colors::systemBackground());
    activityView->adjustSize();
    // The table and the spinner are both children of the root, so the table's frame centre is in
    // the spinner's coordinates.
    activityView->setCenter(tableView->frame().center());
}

void ShareClipViewController::viewDidAppear(bool)
{
    // Both steps guard themselves, so later appearances change nothing.
    placeButtons();
    setupClipView();
}

void ShareClipViewController::setupClipView()
{
    // Built once: the sheet shows the screen again after a window it opened closes.
    if (m_clipViewBuilt) {
        return;
    }
    m_clipViewBuilt = true;
    const EpisodePtr episode = GlobalStruct::currentEpisode.isEmpty() ? nullptr : GlobalStruct::currentEpisode.first();
    containerView->setFrame(QRectF(-1000, -1000, kPictureSide, kPictureSide));
    const double W = containerView->width();
    const double H = containerView->height();
    // W and H are both 500, so the record's side S is 340, leaving 80 points around it.
    const double S = W - 160;
    containerView->setBackgroundColor(Colors::background());
    containerView->setParent(view());
    containerView->show();

    timeText->setParent(containerView);
    timeText->setFrame(QRectF(20, 20, 460, 42));
    // These first times come from the main player's position; forwardTap rewrites them from the
    // chosen start when recording begins.
    timeText->setText(formatTime(GlobalStruct::currentEpisodeTime) + u'\n' +
                      formatTime(float(offsetTime) + GlobalStruct::currentEpisodeTime));
    timeText->setNumberOfLines(2);
    timeText->setTextColor(Colors::label().withAlphaComponent(0.25));
    timeText->setFont(Fonts::system(16, FontWeight::Bold));
    timeText->setTextAlignment(Qt::AlignHCenter);
    timeText->show();

    // The title takes its two lines left of the times centred beside it (the times keep their
    // width: every time reads "hh:mm:ss"), so a long title ends in an ellipsis before them.
    const double titleWidth = std::min(300.0, (timeText->width() - timeText->sizeThatFits(timeText->width()).width()) / 2 - 12);
    auto* title = new Label(containerView);
    title->setText(episode ? episode->title : QString());
    title->setNumberOfLines(2);
    title->setTextColor(Colors::label().withAlphaComponent(0.5));
    title->setFont(Fonts::system(16, FontWeight::Bold));
    title->setTextAlignment(Qt::AlignLeft);
    title->setFrame(QRectF(20, 20, titleWidth, title->heightForWidthF(titleWidth)));
    title->show();

    auto* credit = new Label(containerView);
    // The credit runs along the bottom, right-aligned, from y 460 to 495 in the 500-point picture.
    credit->setFrame(QRectF(0, 460, 500, 35));
    credit->setText(Localization::tr("Shared with Velloraph"));
    credit->setTextColor(Colors::label().withAlphaComponent(0.16));
    credit->setFont(Fonts::system(12, FontWeight::Bold));
    credit->setTextAlignment(Qt::AlignRight);
    credit->show();

    // The record as the player screen draws it, one piece that paints its parts.
    playingArtworkShadow->setParent(containerView);
    playingArtworkShadow->setFrame(QRectF(0, 0, S, S));
    // The record is centred at (250, 250) in the picture.
    playingArtworkShadow->setCenter(QPointF(W * 0.5, H * 0.5));
    playingArtworkShadow->setCornerRadius(S / 2);
    playingArtworkShadow->setBackgroundColor(Colors::systemBackground());
    playingArtworkShadow->setRecordShadow({Qt::black, 0.18, QPointF(0, 40), 34});

    discLayer->setParent(playingArtworkShadow);
    discLayer->setFrame(QRectF(0, 0, S, S));
    discLayer->setCornerRadius(S * 0.5);
    discLayer->setBackgroundColor(Colors::black());
    discLayer->setImage(Image::named(QStringLiteral("disk")));

    playingArtwork->setParent(playingArtworkShadow);
    playingArtwork->setFrame(QRectF(0, 0, S, S));
    playingArtwork->setCornerRadius(S / 2);
    playingArtwork->setBackgroundColor(Colors::clear());
    playingArtwork->setContentMode(ContentMode::AspectFill);
    playingArtwork->setMasksToBounds(true);
    playingArtwork->setBorder(8, Colors::systemBackground());

    playingArtworkImage->setParent(playingArtworkShadow);
    // The label art is S/2.4 wide and set S/3.425 in: with S 340 that is about 141.7 points at
    // about 99.3, within a fraction of a point of centred.
    playingArtworkImage->setFrame(QRectF(S / 3.425, S / 3.425, S / 2.4, S / 2.4));
    playingArtworkImage->setCornerRadius(S / 2.4 / 2);
    playingArtworkImage->setContentMode(ContentMode::AspectFill);
    playingArtworkImage->setBorder(16, Color::fixed(QColor(0, 0, 0, 255)));
    playingArtworkImage->setMasksToBounds(true);
    if (episode && episode->imageUrl) {
        const QUrl address(*episode->imageUrl, QUrl::StrictMode);
        // Only a valid absolute address is fetched; otherwise the centre image stays empty.
        if (address.isValid() && !address.isRelative()) {
            ImageLoader::shared().load(address, playingArtworkImage, [label = playingArtworkImage](const QImage& image) {
                // A null image leaves the view as it was.
                if (!image.isNull()) {
                    label->setImage(Image::fromImage(image));
                }
            });
        }
    }
    for (ImageView* part : {discLayer, playingArtwork, playingArtworkImage}) {
        part->show();
    }
    playingArtworkShadow->setLayers(discLayer, playingArtwork, playingArtworkImage);
    playingArtworkShadow->show();

    playingArtworkHighlight->setParent(containerView);
    playingArtworkHighlight->setFrame(QRectF(0, 0, S, S));
    playingArtworkHighlight->setCenter(QPointF(W * 0.5, H * 0.5));
    playingArtworkHighlight->setCornerRadius(S / 2);
    playingArtworkHighlight->setBackgroundColor(Colors::clear());
    playingArtworkHighlight->setMasksToBounds(true);
    playingArtworkHighlight->show();
    // The record paints the sheen over itself from these colours.
    gradient123->setColors({Colors::white().withAlphaComponent(0.2), Colors::white().withAlphaComponent(0.08)});
    gradient123->setParent(playingArtworkHighlight);
    gradient123->setFrame(QRectF(0, 0, S, S));
    // The gradient view stays hidden: only its colours are used, handed to the record, which
    // paints the sheen.
    gradient123->hide();
    playingArtworkShadow->setSheenColors(gradient123->colors());

    // The arm hangs from its top right corner, its right edge 20 points past the picture's.
    playerArm->setParent(containerView);
    // With W and H at 500, the frame spans x 300 to 520 and y 160 to 380.
    playerArm->setFrame(QRectF(W * 0.5 + 50, H * 0.5 - 90, 220, 220));
    playerArm->setBackgroundColor(Colors::clear());
    playerArm->setImage(Image::named(QStringLiteral("arm")));
    playerArm->setContentMode(ContentMode::AspectFit);
    playerArm->setShadow({Qt::black, 0.18, QPointF(0, 28), 5});
    playerArm->show();

    startRotation();
}

void ShareClipViewController::startRotation()
{
    LayerTiming& layer = playingArtworkShadow->labelLayer();
    // Removing everything first keeps a repeated call from stacking a second spin.
    layer.removeAllAnimations();
    // 2π as the single-precision value the animation was made with.
    layer.addAnimation(kRotationKey, {QStringLiteral("transform.rotation"), 0.0, double(6.2831855f), 2.4,
                                      std::numeric_limits<double>::infinity()});
}

int ShareClipViewController::numberOfRows(TableView&, int)
{
    // Two rows: the start and the end, the end showing the clip length.
    return int(firstSection.size());
}

TableViewCell* ShareClipViewController::cellForRow(TableView& table, const IndexPath& indexPath)
{
    // The cast holds because only ValueCell is registered under this identifier.
    auto* cell = static_cast<ValueCell*>(table.dequeueReusableCell(kCellIdentifier, indexPath));
    cell->textLabel()->setText(firstSection.value(indexPath.row));
    // The chosen start, which is the main player's position until the wheel moves.
    cell->detailTextLabel()->setText(indexPath.row == 0 ? formatTime(currentStartTime) : lengthTitle(offsetTime));
    cell->setBackgroundColor(Colors::grayInDark2());
    return cell;
}

void ShareClipViewController::didSelectRow(TableView& table, const IndexPath& indexPath)
{
    table.deselectRow(indexPath, true);
    // The cell can be null when the row is off screen; the sheet then has no source view.
    TableViewCell* cell = table.cellForRow(indexPath);
    if (indexPath.row == 0) {
        showStartPicker(cell);
    } else {
        showLengthPicker(cell);
    }
}

namespace {

// An action sheet holding the wheel and "Done", hung from the row.
AlertController* pickerSheet(PickerView* wheel, TableViewCell* cell, QObject* parent)
{
    auto* sheet = new AlertController(std::nullopt, std::nullopt, AlertController::Style::ActionSheet, parent);
    sheet->setContentView(wheel, kPickerHeight);
    // Done carries no handler; choices reach the screen through the wheel's own choice handler.
    sheet->addAction(AlertAction(Localization::tr("Done"), AlertAction::Style::Cancel, {}));
    if (cell) {
        sheet->setSourceView(cell, Views::bounds(cell));
    }
    return sheet;
}

void setDetail(TableView* table, int row, const QString& text)
{
    // Only a visible ValueCell is updated; an off-screen row gets its text from cellForRow, which
    // reads currentStartTime and offsetTime.
    if (auto* cell = qobject_cast<ValueCell*>(table->cellForRow({0, row}))) {
        cell->detailTextLabel()->setText(text);
    }
}

} // namespace

void ShareClipViewController::showStartPicker(TableViewCell* cell)
{
    const EpisodePtr episode = GlobalStruct::currentEpisode.isEmpty() ? nullptr : GlobalStruct::currentEpisode.first();
    auto* wheel = new PickerView;
    // Row n stands for second n, labelled as hh:mm:ss.
    wheel->setRows(startRowCount(episode ? episode->duration : std::nullopt), [](int row) { return formatTime(float(row)); });
    // A page step of 60 rows moves one minute at a time.
    wheel->setPageStep(60);
    const double start = std::isfinite(currentStartTime) ? std::floor(currentStartTime) : -1.0;
    // The wheel opens on the whole second of the start, e.g. 61.8 selects row 61. A non-finite
    // start, or one past the last row, opens it at row 0.
    wheel->selectRow(start >= 0 && start < wheel->numberOfRows() ? int(start) : 0);
    wheel->setChoiceHandler([this](int second) {
        // Each choice seeks the preview player at once and updates row 0.
        currentStartTime = float(second);
        player->seek(currentStartTime);
        setDetail(tableView, 0, formatTime(currentStartTime));
    });
    present(pickerSheet(wheel, cell, this), true);
}

void ShareClipViewController::showLengthPicker(TableViewCell* cell)
{
    auto* wheel = new PickerView;
    wheel->setRows(int(std::size(kLengths)), [](int row) { return lengthTitle(kLengths[row]); });
    // The wheel always opens on 15 seconds, whatever length was chosen before.
    wheel->selectRow(1);
    wheel->setChoiceHandler([this](int row) {
        // offsetTime sets both the preview's tick limit and the next clip run's length.
        offsetTime = kLengths[row];
        setDetail(tableView, 1, lengthTitle(offsetTime));
    });
    present(pickerSheet(wheel, cell, this), true);
}

void ShareClipViewController::dismissTap()
{
    Haptics::impact();
    dismiss(true);
}

QList<KeyCommand> ShareClipViewController::keyCommands() const
{
    // The list is built in a const method, but the key's action has to dismiss the screen, so it
    // captures a non-const pointer.
    auto* self = const_cast<ShareClipViewController*>(this);
    return {dismissKeyCommand([self] { self->dismissTap(); })};
}
