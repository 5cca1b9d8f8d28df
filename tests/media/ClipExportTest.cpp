// Filming a view into a movie and joining it with a stretch of generated audio into an
// MPEG-4 clip, on the real codec libraries.
#include "platform/foundation/Clock.h"
#include "platform/media/ClipExporter.h"
#include "platform/media/ViewRecorder.h"
#include "platform/ui/View.h"
#include "support/AudioFixtures.h"
#include "support/ClipProbe.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Upper bound, in milliseconds, on each wait for encoding work in the background.
constexpr int waitMs = 30000;

// 12.3 s of silence, then 50 ms of tone, then silence: a clip that starts anywhere but at
// 12.3 s begins silent.
const QList<AudioFixtures::Segment> toneAt12_3 = {{12.3, false}, {0.05, true}, {17.65, false}};

class ClipExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The media clock reads the fixture's now, so a recording's length is set by advancing now
        // rather than by waiting.
        Clock::setNowSource([this] { return now; });
        view.resize(500, 500);
        view.setBackgroundColor(Color::fixed(QColor(30, 60, 90)));
    }
    // Clearing the source removes this fixture's clock for the tests that follow.
    void TearDown() override { Clock::setNowSource({}); }

    // Films the view for `seconds` of the media clock; the movie's path, or none.
    std::optional<QString> film(double seconds, ViewRecorder& recorder)
    {
        // The outer optional tells whether the completion has run at all; the inner one tells
        // whether it produced a movie.
        std::optional<std::optional<QString>> result;
        EXPECT_TRUE(recorder.startRecording(&view, [&](const std::optional<QString>& movie) { result = movie; }));
        // Advancing the clock between start and stop sets the recorded length: 3 s at ten frames a
        // second gives 30 frames.
        now += seconds;
        recorder.stopRecording();
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, waitMs));
        // A timeout and a failed recording both come out as none.
        return result.value_or(std::nullopt);
    }

    QString movie(double seconds)
    {
        // Each call makes a fresh recorder, because a recorder records only once.
        ViewRecorder recorder(dir.filePath(QStringLiteral("movies")));
        return film(seconds, recorder).value_or(QString());
    }

    QString audio(const QByteArray& format, const QString& name = QStringLiteral("episode"))
    {
        const QString path = dir.filePath(name);
        QString error;
        EXPECT_TRUE(AudioFixtures::encode(path, format, toneAt12_3, {}, 4, &error)) << error.toStdString();
        return path;
    }

    QString clipPath() const { return dir.filePath(QStringLiteral("VelloraphClip.mp4")); }

    QTemporaryDir dir;
    double now = 500.0;
    View view;
};

TEST_F(ClipExportTest, RecorderFilmsTenFramesForEverySecondOfTheRecording)
{
    ViewRecorder recorder(dir.filePath(QStringLiteral("movies")));
    const std::optional<QString> path = film(3.0, recorder);
    ASSERT_TRUE(path.has_value());
    // The movie is placed in the movies folder under a name that begins with "Recording ".
    EXPECT_TRUE(path->startsWith(dir.filePath(QStringLiteral("movies/Recording "))));
    EXPECT_EQ(recorder.frameCount(), 30);
    const ClipProbe::Info info = ClipProbe::read(*path);
    EXPECT_EQ(info.videoCodec, QStringLiteral("h264"));
    EXPECT_EQ(info.width, 500);
    EXPECT_EQ(info.height, 500);
    EXPECT_DOUBLE_EQ(info.framesPerSecond, 10.0);
    EXPECT_EQ(info.videoFrames, 30);
    EXPECT_NEAR(info.videoSeconds, 3.0, 0.001);
    // A recorder records once.
    EXPECT_FALSE(recorder.startRecording(&view, [](const std::optional<QString>&) {}));
}

TEST_F(ClipExportTest, RecorderDestroyedBeforeItsMovieIsWrittenCallsNothingAndLeavesNothing)
{
    bool called = false;
    // The completion's copies go with the worker and with the call it hands to this thread:
    // once the token they hold is gone, the recording's work is over.
    auto token = std::make_shared<int>();
    const std::weak_ptr<int> workHeld = token;
    {
        ViewRecorder recorder(dir.filePath(QStringLiteral("movies")));
        ASSERT_TRUE(recorder.startRecording(&view, [&, token](const std::optional<QString>&) { called = true; }));
        now += 2.0;
        recorder.stopRecording();
    }
    // Dropping the test's own copy leaves only the copies that the recording work still holds.
    token.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return workHeld.expired(); }, waitMs));
    EXPECT_FALSE(called);
    // The abandoned recording leaves no movie file behind.
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("movies"))).entryList(QDir::Files).isEmpty());
}

TEST_F(ClipExportTest, ClipStartsAtTheStartCutToTenthsAndLastsAsLongAsTheVideo)
{
    const QString recording = movie(3.0);
    ASSERT_FALSE(recording.isEmpty());
    for (const QByteArray& format : {QByteArrayLiteral("mp3"), QByteArrayLiteral("ipod")}) {
        SCOPED_TRACE(format.constData());
        // 12.37 s chosen: the stretch starts at 12.3 s.
        const ClipExporter::Result result = ClipExporter::exportNow({recording, 30, audio(format), 123, clipPath()});
        ASSERT_EQ(result.status, ClipExporter::Status::Completed) << result.error.toStdString();

        const ClipProbe::Info clip = ClipProbe::read(clipPath(), true);
        EXPECT_EQ(clip.videoCodec, QStringLiteral("h264"));
        EXPECT_EQ(clip.width, 500);
        EXPECT_EQ(clip.height, 500);
        EXPECT_DOUBLE_EQ(clip.framesPerSecond, 10.0);
        EXPECT_EQ(clip.audioCodec, QStringLiteral("aac"));
        EXPECT_EQ(clip.sampleRate, 44100);
        // The audio is cut to the video's 3 s.
        EXPECT_NEAR(clip.seconds, 3.0, 0.1);
        EXPECT_NEAR(double(clip.samples.size()) / 44100.0, 3.0, 0.03);
        // The index comes before the media data.
        ASSERT_TRUE(clip.boxes.contains("moov") && clip.boxes.contains("mdat"));
        EXPECT_LT(clip.boxes.indexOf("moov"), clip.boxes.indexOf("mdat"));
        // The 50 ms tone begins the clip and is over after it.
        const qint64 onset = ClipProbe::firstAbove(clip.samples, 0.1f);
        ASSERT_GE(onset, 0);
        // 44100 * 30 / 1000 = 1323 samples, so the tone must begin within the first 30 ms of the
        // clip.
        EXPECT_LT(onset, 44100 * 30 / 1000);
        // The last loud sample must come before 3528 samples, which is 80 ms: the 50 ms tone plus
        // some slack.
        EXPECT_LT(ClipProbe::lastAbove(clip.samples, 0.1f, 44100), 44100 * 80 / 1000);
    }
}

TEST_F(ClipExportTest, VideoIsCutToTheChosenLengthAndNeverPastTheRecording)
{
    const QString recording = movie(3.0);
    const QString episode = audio("mp3");
    struct Case {
        qint64 frames;
        double seconds;
    };
    // 20 frames make a 2 s clip. 45 frames asks for more than the 30 recorded, so the clip stays
    // at 3 s.
    for (const Case& c : {Case{20, 2.0}, Case{45, 3.0}}) {
        SCOPED_TRACE(c.frames);
        const ClipExporter::Result result = ClipExporter::exportNow({recording, c.frames, episode, 0, clipPath()});
        ASSERT_EQ(result.status, ClipExporter::Status::Completed) << result.error.toStdString();
        const ClipProbe::Info clip = ClipProbe::read(clipPath(), true);
        // Multiplying by ten turns the expected length back into a frame count, 20 or 30.
        EXPECT_EQ(clip.videoFrames, qint64(c.seconds * 10));
        EXPECT_NEAR(clip.seconds, c.seconds, 0.1);
        EXPECT_NEAR(double(clip.samples.size()) / 44100.0, c.seconds, 0.03);
    }
}

TEST_F(ClipExportTest, FailedOrCancelledExportKeepsTheEarlierClip)
{
    const QString recording = movie(2.0);
    const QString episode = audio("mp3");
    {
        QFile earlier(clipPath());
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier clip");
    }
    const QString notAudio = dir.filePath(QStringLiteral("page.html"));
    {
        QFile page(notAudio);
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("<html><body>Not found</body></html>");
    }
    struct Case {
        const char* name;
        ClipExporter::Request request;
        ClipExporter::Status status;
    };
    const Case cases[] = {
        {"audio that is no audio", {recording, 20, notAudio, 0, clipPath()}, ClipExporter::Status::Failed},
        {"a start past the audio's end", {recording, 20, episode, 400, clipPath()}, ClipExporter::Status::Failed},
        {"a recording that is no movie", {episode + QStringLiteral(".missing"), 20, episode, 0, clipPath()},
         ClipExporter::Status::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ClipExporter::Result result = ClipExporter::exportNow(c.request);
        EXPECT_EQ(result.status, c.status);
        EXPECT_FALSE(result.error.isEmpty());
    }
    const ClipExporter::Result cancelled =
        ClipExporter::exportNow({recording, 20, episode, 0, clipPath()}, [] { return true; });
    EXPECT_EQ(cancelled.status, ClipExporter::Status::Cancelled);

    QFile earlier(clipPath());
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), QByteArray("earlier clip"));
    // Only the three input files remain, in name order: the earlier clip is untouched, and no
    // failed or cancelled run left a file, hidden or not.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{QStringLiteral("VelloraphClip.mp4"), QStringLiteral("episode"), QStringLiteral("page.html")}));
}

} // namespace
