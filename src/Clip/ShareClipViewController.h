#pragma once
// The share-clip screen: the user chooses a start second of the loaded episode and a length
// of 10 to 30 seconds, previews that stretch with a player of the screen's own, and records a
// square turntable picture (the episode artwork spinning as the record's label, with the
// title and the stretch's times) that is joined with the stretch of the episode's audio into
// "VelloraphClip.mp4" in the documents folder and handed to the share sheet.
//
// The screen reads the shared state and never writes it; the main player is left alone.
// ShareClipViewController.cpp builds the screen; ClipRecording.cpp holds the preview, the
// recording and the export.
#include "platform/media/ClipExporter.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewControllerBase.h"

#include <QStringList>
#include <memory>
#include <optional>

class ActivityIndicator;
class AudioPlayer;
class DiscStackView;
class ExpandedTouchAreaButton;
class GradientLayer;
class ImageView;
class Label;
class QTimer;
class ViewRecorder;

class ShareClipViewController : public ViewControllerBase, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
    // Views made at construction wait here, hidden, until the screen places them. Declared
    // first: the views below are made inside it.
    std::unique_ptr<QWidget> m_unplaced;

public:
    // Plays the preview through `player` and takes ownership of it; without one it makes its
    // own, which publishes nothing to the desktop (the main player's now-playing information
    // and media keys stay the main player's). Tests hand in a player of their own.
    explicit ShareClipViewController(AudioPlayer* player = nullptr, QObject* parent = nullptr);
    ~ShareClipViewController() override;

    // Presents the screen over `presenter` inside a new navigation controller, when an episode
    // is loaded; the screen, or null when there is none.
    static ShareClipViewController* presentOver(ViewControllerBase* presenter);

    // "VelloraphClip.mp4" in the documents folder.
    static QString clipPath();
    // Milliseconds of one tick of the preview and recording timers (tests shorten or stop them
    // and tick by hand).
    static inline int tickMilliseconds = 1000;

    // --- Stored properties ---
    TableView* tableView = nullptr;
    const QStringList firstSection;
    ExpandedTouchAreaButton* const btn1;
    View* const containerView; // the filmed picture, 500 by 500, never on screen
    AudioPlayer* const player;
    ImageView* const playingArtwork;     // the ring over the record's edge
    ImageView* const discLayer;          // the record
    DiscStackView* const playingArtworkShadow; // holds and paints the record, the ring and the label
    ImageView* const playingArtworkHighlight;  // the sheen's place over the record
    ImageView* const playingArtworkImage;      // the label: the episode artwork, the only part that turns
    GradientLayer* const gradient123;          // the sheen's colours
    ImageView* const playerArm;
    ViewRecorder* recorder = nullptr; // a fresh one for every recording
    int offsetTime = 15;              // the clip's length in seconds
    QTimer* timer;                    // the recording timer
    QTimer* timer2;                   // the preview timer
    Label* const timeText;            // the stretch's start and end times in the picture
    ExpandedTouchAreaButton* const playButton;
    ExpandedTouchAreaButton* const backButton;
    ExpandedTouchAreaButton* const forwardButton;
    float currentStartTime = 0; // seconds
    bool isPlaying = false;     // the preview plays
    ActivityIndicator* const activityView;

    // "%02i:%02i:%02i" of the whole hours, minutes and seconds; "00:00:00" for a value that is
    // not a finite number.
    static QString formatTime(float seconds);
    // The start cut to tenths of a second, counted in 32-bit floats as the picture names it.
    static qint64 audioStartTenths(float seconds);
    // The start wheel's rows: every whole second of the duration, at most 100 hours; one row
    // without a usable duration.
    static int startRowCount(std::optional<double> duration);

    // --- The turntable picture ---
    void setupClipView();
    void startRotation();

    // --- Table ---
    int numberOfRows(TableView& table, int section) override;
    TableViewCell* cellForRow(TableView& table, const IndexPath& indexPath) override;
    void didSelectRow(TableView& table, const IndexPath& indexPath) override;

    // --- Preview (ClipRecording.cpp) ---
    void playTap();
    void backTap();
    void previewTimerFired();

    // --- Recording and export (ClipRecording.cpp) ---
    void forwardTap();
    void recordingTimerFired();
    void recordingFinished(const std::optional<QString>& movie);
    void fetchEpisodeAudio(const QString& movie);
    // Hands the export, and then the side copy of the audio among the downloads, to a worker thread.
    void episodeAudioFetched(const QString& audioFile, const std::optional<QString>& sideCopyPath, const QString& movie);
    void exportFinished(const ClipExporter::Result& result);
    void shareClip();
    void showActivity();
    void hideActivity();
    bool isRunning() const { return m_run != nullptr; }

    void dismissTap();
    QList<KeyCommand> keyCommands() const override;

protected:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewDidAppear(bool animated) override;

private:
    struct Run;

    void placeButtons();
    void loadPreview();
    void showStartPicker(TableViewCell* cell);
    void showLengthPicker(TableViewCell* cell);
    void setPlayButtonSymbol(const char* name);
    void endPreview();
    // Ends the clip run, however it ended: the spinner goes, and the run's files with it.
    void endRun();
    // Stops the run's work under way; its folder goes with the last one holding the run.
    void cancelRun();

    std::shared_ptr<Run> m_run;
    int m_previewTicks = 0;
    int m_recordingTicks = 0;
    bool m_buttonsPlaced = false;
    bool m_clipViewBuilt = false;
};
