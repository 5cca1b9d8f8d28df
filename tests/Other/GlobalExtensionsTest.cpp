/*
 * Tests free helpers: duration text, HTML stripping, de-duplication that keeps order, image
 * tinting, reading archived colours from user defaults and writing audio bytes to a temporary
 * file. Each test feeds in edge inputs and checks the exact output.
 */
#include "Model/Podcast.h"
#include "Other/GlobalExtensions.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/UserDefaults.h"
#include "support/ConsoleCapture.h"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

TEST(GlobalExtensions, FormatDuration)
{
    // 3725 seconds is 1 h, 2 min and 5 s. Fractions are dropped, so 59.9 prints 59s. A negative
    // value signs each part, and hours grow past two digits. NaN, the infinities and magnitudes as
    // large as 1e19 all print 00s.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {3725, "01h 02m 05s"}, {65, "01m 05s"}, {5, "05s"},          {0, "00s"},       {3600, "01h 00m 00s"},
        {59.9, "59s"},         {-65, "-01m -05s"}, {360000, "100h 00m 00s"},
        {NAN, "00s"},          {INFINITY, "00s"}, {-INFINITY, "00s"}, {1e19, "00s"}, {-1e19, "00s"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatDuration(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
    }
}

TEST(GlobalExtensions, StrippingHTML)
{
    // "&amp;lt;" turns into "<", so &amp; is replaced before &lt; and the decoded text is decoded
    // again. A paragraph break becomes a blank line and each lowercase br spelling becomes a
    // newline.
    const struct {
        const char* html;
        const char* text;
    } cases[] = {
        {"<p>One</p><p>Two</p>", "One\n\nTwo"},
        {"Tom &amp; Jerry", "Tom & Jerry"},
        {"&amp;lt;", "<"},
        {"a<br>b<br />c<br/>d", "a\nb\nc\nd"},
        {"<BR>x", "x"}, // case-sensitive: only the tag rule removes it
        {"&AMP; &quot;q&quot; &apos;a&#39; x&nbsp;y &lt;b&gt;", "&AMP; \"q\" 'a' x y <b>"},
        {"<a href=\"x\">link</a> 3 < 4", "link 3 < 4"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(strippingHTML(QString::fromUtf8(c.html)), QString::fromUtf8(c.text)) << c.html;
    }
}

TEST(GlobalExtensions, RemovingDuplicatesKeepsFirstOccurrences)
{
    const QString a = QStringLiteral("a"), b = QStringLiteral("b"), c = QStringLiteral("c");
    EXPECT_EQ(removingDuplicates(QStringList{a, b, a, c, b}), (QStringList{a, b, c}));
    const QString composed = QString::fromUtf8("caf\u00e9");
    const QString decomposed = QString::fromUtf8("cafe\u0301");
    // The composed and decomposed spellings of the same word count as duplicates, so the helper
    // compares more than raw code units.
    EXPECT_EQ(removingDuplicates(QStringList{composed, decomposed, c}), (QStringList{composed, c}));

    auto make = [] {
        return std::make_shared<Podcast>(QStringLiteral("Same"), std::nullopt, std::nullopt, std::nullopt,
                                         QStringLiteral("https://feed"), std::nullopt, std::nullopt);
    };
    const PodcastPtr p = make(), q = make();
    // Two podcasts with identical fields are both kept, so shared pointers are compared by
    // identity.
    EXPECT_EQ(removingDuplicates(QList<PodcastPtr>{p, q, p, q}), (QList<PodcastPtr>{p, q}));
}

TEST(GlobalExtensions, TintedKeepsSizeScaleAndAlpha)
{
    QImage source(4, 2, QImage::Format_ARGB32);
    source.fill(Qt::transparent);
    source.setPixelColor(0, 0, QColor(255, 0, 0));
    source.setPixelColor(1, 0, QColor(0, 255, 0, 128));
    source.setDevicePixelRatio(2.0);

    // Each pixel takes the tint's colour but keeps its own alpha. The half-transparent green pixel
    // becomes blue at alpha 128, and untouched pixels stay transparent.
    const QImage result = tinted(source, Color::fixed(QColor(0, 0, 255)));
    EXPECT_EQ(result.size(), source.size());
    EXPECT_EQ(result.devicePixelRatio(), 2.0);
    EXPECT_EQ(result.pixelColor(0, 0), QColor(0, 0, 255));
    EXPECT_EQ(result.pixelColor(1, 0).alpha(), 128);
    EXPECT_EQ(result.pixelColor(1, 0).blue(), 255);
    EXPECT_EQ(result.pixelColor(3, 1).alpha(), 0);
    EXPECT_TRUE(tinted(QImage(), Color::systemIndigo()).isNull());
}

TEST(GlobalExtensions, ColorForKeyReadsOnlyArchivedColours)
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("UserDefaults.json")));
    // Only data that holds an archived colour counts. A missing key, a plain string and bytes that
    // are not an archive each give no colour.
    EXPECT_FALSE(colorForKey(defaults, QStringLiteral("baseTint")));
    defaults.setString(QStringLiteral("baseTint"), QStringLiteral("systemBlue"));
    EXPECT_FALSE(colorForKey(defaults, QStringLiteral("baseTint")));
    defaults.setData(QStringLiteral("baseTint"), "not an archive");
    EXPECT_FALSE(colorForKey(defaults, QStringLiteral("baseTint")));
    defaults.setData(QStringLiteral("baseTint"), KeyedArchive::archivedColor(*Color::system(QStringLiteral("systemTeal"))));
    // A system colour keeps its name through the archive, and a fixed colour resolves to the same
    // RGB.
    EXPECT_EQ(colorForKey(defaults, QStringLiteral("baseTint"))->systemName(), QStringLiteral("systemTeal"));
    defaults.setData(QStringLiteral("baseTint"), KeyedArchive::archivedColor(Color::rgb255(240, 119, 69)));
    EXPECT_EQ(colorForKey(defaults, QStringLiteral("baseTint"))->resolved(), QColor(240, 119, 69));
}

TEST(GlobalExtensions, TemporaryAudioAssetIsANewFileInTheTemporaryFolder)
{
    QTemporaryDir dir;
    // TMPDIR points at a fresh directory, and the checks below show the helper writes its file
    // there.
    qputenv("TMPDIR", dir.path().toUtf8());
    const QUrl first = makeTemporaryAudioAsset("ID3 bytes");
    const QUrl second = makeTemporaryAudioAsset("ID3 bytes");
    ASSERT_TRUE(first.isLocalFile());
    // Two calls with the same bytes give different files, so each asset gets a new name.
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.toLocalFile().startsWith(dir.path() + u'/'));
    EXPECT_TRUE(first.toLocalFile().endsWith(QStringLiteral(".mp3")));
    QFile file(first.toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("ID3 bytes"));

    // A temporary folder that cannot exist (its parent is a file): a console line, the address anyway.
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // No folder can be created below a plain file, so the write fails.
    qputenv("TMPDIR", (blocker.fileName() + QStringLiteral("/tmp")).toUtf8());
    ConsoleCapture console;
    const QUrl failed = makeTemporaryAudioAsset("x");
    EXPECT_TRUE(failed.isLocalFile());
    EXPECT_FALSE(QFile::exists(failed.toLocalFile()));
    ASSERT_EQ(console.lines().size(), 1);
    EXPECT_TRUE(console.lines().first().startsWith(QStringLiteral("could not write temporary audio ")));
    // TMPDIR is removed so that later tests use the system default again.
    qunsetenv("TMPDIR");
}
