#pragma once
// Films a widget into an H.264 movie at 10 frames per second.
//
// The widget is drawn into a picture on the GUI thread (it is drawn by its own painting, the
// same as on screen) and the pictures are encoded on a worker thread of the recording, which
// also loads the codec libraries. The movie has one frame for every tenth of a second of the
// media clock (Clock::now) from the start to the stop: a frame the timer was late for repeats
// the picture drawn when it caught up, so the movie lasts as long as the recording did.
//
// A recorder records once. Destroying it ends an unfinished recording: the completion never
// runs and the movie is removed.
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

class ViewRecorder : public QObject {
    Q_OBJECT
public:
    static constexpr int framesPerSecond = 10;
    // The movie's address, or none (after a console line) when no movie could be written.
    using Completion = std::function<void(const std::optional<QString>& moviePath)>;

    // The movie is written into `folder`, under a name made from the time of writing.
    explicit ViewRecorder(QString folder, QObject* parent = nullptr);
    ~ViewRecorder() override;

    // Starts filming the widget at its size; false when this recorder already recorded.
    bool startRecording(QWidget* view, Completion completion);
    // Ends the filming. The movie is finished on the worker thread and the completion runs on
    // the GUI thread.
    void stopRecording();

    bool isRecording() const { return m_recording; }
    // Frames handed to the encoder so far.
    qint64 frameCount() const { return m_frames; }

private:
    struct Encoder;

    void capture();
    // Hands on the latest picture until the movie has `frames` frames.
    void fillTo(qint64 frames);

    QString m_folder;
    QPointer<QWidget> m_view;
    QTimer m_timer;
    bool m_started = false;
    bool m_recording = false;
    double m_startTime = 0.0;
    qint64 m_frames = 0;
    QImage m_latest;
    std::shared_ptr<Encoder> m_encoder;
};
