/*
 * Tests how DownloadPaths turns an episode title into a file name under "downloaded/" in the
 * documents folder, finds a stored copy for an episode, and moves a finished download into place.
 * The helpers build episodes from a title and a stream address, and they plant copies through
 * FileStorage, optionally recording a source address with FileOrigin. A copy that records an
 * address belongs only to that address. One that records none serves any episode of its title, and
 * a second address for a title gets a name with a digest suffix.
 */
#include "Services/DownloadPaths.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/FileOrigin.h"
#include "platform/foundation/FileStorage.h"

#include <gtest/gtest.h>

namespace {

// Two addresses with the same last path part, used for two episodes titled "Welcome" so that only
// the recorded address tells their copies apart.
const QString welcomeA = QStringLiteral("http://a.example/welcome.mp3");
const QString welcomeB = QStringLiteral("http://b.example/welcome.mp3");
// The first 8 hexadecimal digits of the SHA-256 of welcomeB.
const QString welcomeBDigits = QStringLiteral("84137c5f");

// Builds an episode that carries only a title and a stream address; the other constructor
// arguments are zero, empty or unset.
Episode episode(const QString& title, const QString& streamUrl)
{
    return Episode(title, 0.0, QString(), QString(), std::nullopt, streamUrl, std::nullopt);
}

// Absolute form of a path that FileStorage takes relative to the documents folder, the form
// existingCopy returns and FileOrigin is given.
QString inDocuments(const QString& relativePath)
{
    return AppPaths::documentsDir() + u'/' + relativePath;
}

// A copy put there by hand, recording the address when one is given.
void put(const QString& relativePath, const std::optional<QString>& origin = std::nullopt)
{
    ASSERT_TRUE(FileStorage::saveBytes(relativePath, "ID3"));
    if (origin) {
        ASSERT_TRUE(FileOrigin::write(inDocuments(relativePath), *origin));
    }
}

} // namespace

TEST(DownloadPaths, EncodesTitlesIntoOneFileNameAndRefusesClimbingOut)
{
    // Each title is paired with its expected default mp3 path, or nullopt when it must be refused.
    // Spaces, slashes and control characters become escapes of their UTF-8 bytes (U+0085 gives
    // %C2%85), NUL is dropped, and '%', '&' and non-ASCII letters stay. A title with a '.' or '..'
    // part between slashes is refused even though its slash would be escaped, and ".\0." is
    // refused because dropping NUL leaves "..".
    const struct {
        QString title;
        std::optional<QString> path;
    } cases[] = {
        {QStringLiteral("My Show 12"), QStringLiteral("downloaded/My%20Show%2012.mp3")},
        {QStringLiteral("Part 1/2"), QStringLiteral("downloaded/Part%201%2F2.mp3")},
        {QStringLiteral("Ünïcode & 100%"), QStringLiteral("downloaded/Ünïcode%20&%20100%.mp3")},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), QStringLiteral("downloaded/ab.mp3")},
        {QStringLiteral("Line\nBreak\tand\rReturn"), QStringLiteral("downloaded/Line%0ABreak%09and%0DReturn.mp3")},
        {QStringLiteral("\x1b[31mRed\x7f"), QStringLiteral("downloaded/%1B[31mRed%7F.mp3")},
        {QStringLiteral("Next") + QChar(0x85) + QStringLiteral("Line"), QStringLiteral("downloaded/Next%C2%85Line.mp3")},
        {QStringLiteral("..."), QStringLiteral("downloaded/....mp3")},
        {QStringLiteral(".."), std::nullopt},
        {QStringLiteral("../../etc/passwd"), std::nullopt},
        {QStringLiteral("../x"), std::nullopt},
        {QStringLiteral("x/.."), std::nullopt},
        {QStringLiteral("a/../b"), std::nullopt},
        {QStringLiteral("."), std::nullopt},
        {QStringLiteral(".") + QChar(0) + QStringLiteral("."), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DownloadPaths::relativePath(c.title), c.path) << c.title.toStdString();
    }
    // The extension argument changes only the suffix.
    EXPECT_EQ(DownloadPaths::relativePath(QStringLiteral("My Show"), DownloadPaths::m4aExtension),
              QStringLiteral("downloaded/My%20Show.m4a"));
}

TEST(DownloadPaths, LongTitlesAreCutAtACharacterBoundarySoThatTheNameFits255Bytes)
{
    const QString japanese = QString(84, QChar(0x65E5)); // 3 bytes each in UTF-8: 252 bytes
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\x99");  // 4 bytes, two UTF-16 units
    // The limit counts the escaped name plus the extension in UTF-8, so four extension bytes leave
    // 251. For example, 84 three-byte characters make 252 bytes, so 83 (249 bytes) remain, and
    // "ab" plus 70 emoji keeps 62 (250 bytes), since a 63rd would reach 254 and an emoji is never
    // split. The cut applies to the escaped text, so in the last two cases an escape crossing byte
    // 251 ends as "%" or "%1".
    const struct {
        QString title;
        QString extension;
        QString name; // expected, without "downloaded/"
    } cases[] = {
        {QString(270, u'a'), DownloadPaths::mp3Extension, QString(251, u'a') + QStringLiteral(".mp3")},
        {QString(251, u'a'), DownloadPaths::mp3Extension, QString(251, u'a') + QStringLiteral(".mp3")},
        {japanese, DownloadPaths::mp3Extension, QString(83, QChar(0x65E5)) + QStringLiteral(".mp3")},
        {QString(83, QChar(0x65E5)), DownloadPaths::mp3Extension, QString(83, QChar(0x65E5)) + QStringLiteral(".mp3")},
        {QStringLiteral("ab") + emoji.repeated(70), DownloadPaths::m4aExtension,
         QStringLiteral("ab") + emoji.repeated(62) + QStringLiteral(".m4a")},
        {QString(250, u'a') + QStringLiteral(" b"), DownloadPaths::mp3Extension, QString(250, u'a') + QStringLiteral("%.mp3")},
        {QString(249, u'a') + QStringLiteral("\x1b"), DownloadPaths::mp3Extension, QString(249, u'a') + QStringLiteral("%1.mp3")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DownloadPaths::relativePath(c.title, c.extension), QStringLiteral("downloaded/") + c.name)
            << c.title.toStdString();
        // Checks each expected name against the limit, so a wrong table entry also fails here.
        EXPECT_LE(c.name.toUtf8().size(), 255);
    }
}

TEST(DownloadPaths, OnlyAnMp3CopyCountsAsDownloaded)
{
    const Episode part = episode(QStringLiteral("Part 1/2"), welcomeA);
    EXPECT_FALSE(DownloadPaths::isDownloaded(part));
    // The clip screen's ".m4a" side copy is never played back in place of the episode.
    put(*DownloadPaths::relativePath(part.title, DownloadPaths::m4aExtension));
    EXPECT_EQ(DownloadPaths::existingCopy(part), std::nullopt);
    EXPECT_FALSE(DownloadPaths::isDownloaded(part));
    // The mp3 name derived from the same title is what existingCopy finds, returned in absolute
    // form.
    put(*DownloadPaths::relativePath(part.title));
    EXPECT_EQ(DownloadPaths::existingCopy(part), inDocuments(QStringLiteral("downloaded/Part%201%2F2.mp3")));
    // A title that relativePath refuses has no path, so it never counts as downloaded.
    EXPECT_FALSE(DownloadPaths::isDownloaded(episode(QStringLiteral(".."), welcomeA)));
}

TEST(DownloadPaths, ACopyIsTheEpisodesWhoseAddressItRecordsOrOfAnyWhenItRecordsNone)
{
    const Episode a = episode(QStringLiteral("Welcome"), welcomeA);
    const Episode b = episode(QStringLiteral("Welcome"), welcomeB);
    const QString plain = QStringLiteral("downloaded/Welcome.mp3");
    // The distinct name puts '-' and welcomeBDigits between the title and the extension.
    const QString distinctB = QStringLiteral("downloaded/Welcome-") + welcomeBDigits + QStringLiteral(".mp3");

    put(plain, welcomeA);
    EXPECT_EQ(DownloadPaths::existingCopy(a), inDocuments(plain));
    // The only copy records welcomeA, so b, despite the same title, has none.
    EXPECT_EQ(DownloadPaths::existingCopy(b), std::nullopt);

    put(distinctB, welcomeB);
    EXPECT_EQ(DownloadPaths::existingCopy(a), inDocuments(plain));
    EXPECT_EQ(DownloadPaths::existingCopy(b), inDocuments(distinctB));
    // Removed first so that the address-less plain copy put next is the only one b could find.
    ASSERT_TRUE(FileStorage::remove(distinctB));

    // A copy made before copies recorded their address (or on a file system that keeps none)
    // serves every episode of the title, as it always did.
    ASSERT_TRUE(FileStorage::remove(plain));
    put(plain);
    EXPECT_EQ(DownloadPaths::existingCopy(a), inDocuments(plain));
    EXPECT_EQ(DownloadPaths::existingCopy(b), inDocuments(plain));
    // So does one named by the earlier rule, which kept a title's control characters.
    const Episode tab = episode(QStringLiteral("Tab\there"), welcomeA);
    // Stored under the raw tab rather than the "%09" escape relativePath now gives, so
    // existingCopy also looks under that spelling.
    put(QStringLiteral("downloaded/Tab\there.mp3"));
    EXPECT_EQ(DownloadPaths::existingCopy(tab), inDocuments(QStringLiteral("downloaded/Tab\there.mp3")));
}

TEST(DownloadPaths, ASecondEpisodeOfATitleIsPutInPlaceUnderItsDistinctName)
{
    const QString plain = QStringLiteral("downloaded/Welcome.mp3");
    const QString distinctB = QStringLiteral("downloaded/Welcome-") + welcomeBDigits + QStringLiteral(".mp3");
    // Writes the bytes to one fixed staging file in downloaded/ and returns its absolute path for
    // putInPlace.
    const auto receive = [](const QByteArray& bytes) {
        const QString path = inDocuments(QStringLiteral("downloaded/.received"));
        EXPECT_TRUE(FileStorage::saveBytes(QStringLiteral("downloaded/.received"), bytes));
        return path;
    };
    QString error;
    // The order matters: welcomeA takes the plain name, so welcomeB finds it held by another
    // address and goes to the distinct name, and the second welcomeA download replaces its own
    // plain copy.
    ASSERT_TRUE(DownloadPaths::putInPlace(receive("ID3 a"), QStringLiteral("Welcome"), welcomeA, &error)) << error.toStdString();
    ASSERT_TRUE(DownloadPaths::putInPlace(receive("ID3 b"), QStringLiteral("Welcome"), welcomeB, &error)) << error.toStdString();
    ASSERT_TRUE(DownloadPaths::putInPlace(receive("ID3 a2"), QStringLiteral("Welcome"), welcomeA, &error)) << error.toStdString();
    EXPECT_EQ(FileStorage::readBytes(plain), QByteArray("ID3 a2"));
    EXPECT_EQ(FileOrigin::read(inDocuments(plain)), welcomeA);
    EXPECT_EQ(FileStorage::readBytes(distinctB), QByteArray("ID3 b"));
    EXPECT_EQ(FileOrigin::read(inDocuments(distinctB)), welcomeB);
    // putInPlace consumes the staging file, so none is left behind.
    EXPECT_FALSE(FileStorage::existingPath(QStringLiteral("downloaded/.received")));

    // A copy that records no address is taken over by the next download of its title.
    ASSERT_TRUE(FileStorage::saveBytes(QStringLiteral("downloaded/Trailer.mp3"), "ID3 earlier"));
    // Trailer.mp3 records no address, so welcomeB's download replaces it under the plain name
    // rather than a distinct one, and then records welcomeB.
    ASSERT_TRUE(DownloadPaths::putInPlace(receive("ID3 b"), QStringLiteral("Trailer"), welcomeB, &error));
    EXPECT_EQ(FileStorage::readBytes(QStringLiteral("downloaded/Trailer.mp3")), QByteArray("ID3 b"));
    EXPECT_EQ(FileOrigin::read(inDocuments(QStringLiteral("downloaded/Trailer.mp3"))), welcomeB);
}
