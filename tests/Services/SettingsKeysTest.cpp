/*
 * Checks the SettingsKeys typed keys against a UserDefaults stored as a JSON file in a temporary
 * directory created anew for each test. read yields nothing for a missing key, for a value stored
 * as another type, or for an int that does not fit. write stores a value and persists it to the
 * file. readOrFallback returns a fallback, and only some keys store it back. The external-address
 * getters prefer an environment variable, then a stored string, then a built-in address or
 * nothing.
 */
#include "Services/SettingsKeys.h"
#include "Model/GlobalStruct.h"
#include "support/ConsoleCapture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// dir is declared before defaults, and members initialise in declaration order, so the temporary
// directory exists when UserDefaults receives its file path.
class SettingsKeysTest : public testing::Test {
protected:
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("UserDefaults.json"))};
};

} // namespace

TEST_F(SettingsKeysTest, KeysAreTheStoredNames)
{
    using namespace SettingsKeys;
    // All seventeen keys are joined with spaces, so one comparison checks every name.
    const QStringList names{
        playbackSpeed.keyName(),       baseTint.keyName(),           countryCode.keyName(),
        backwardsSeconds.keyName(),    forwardsSeconds.keyName(),    gesture1.keyName(),
        gesture2.keyName(),            gesture3.keyName(),           skipsilence.keyName(),
        autoDownloads.keyName(),       isSearchLocal.keyName(),      currentOrderNormal.keyName(),
        currentOrderNormal2.keyName(), pullDownGesture.keyName(),    segseg.keyName(),
        siriPhrases.keyName(),         lastVersionPromptedForReviewKey.keyName(),
    };
    EXPECT_EQ(names.join(u' '),
              QStringLiteral("playbackSpeed baseTint countryCode backwardsSeconds forwardsSeconds gesture1 gesture2 "
                             "gesture3 skipsilence autoDownloads isSearchLocal currentOrderNormal currentOrderNormal2 "
                             "pullDownGesture segseg siriPhrases lastVersionPromptedForReviewKey"));
}

TEST_F(SettingsKeysTest, MissingAndOtherTypesReadAsNothing)
{
    using namespace SettingsKeys;
    // Each value is stored under a type other than the one its key reads, except forwardsSeconds.
    defaults.setString(QStringLiteral("playbackSpeed"), QStringLiteral("1.5"));
    defaults.setDouble(QStringLiteral("backwardsSeconds"), 30.0);
    defaults.setInt(QStringLiteral("forwardsSeconds"), 30);
    defaults.setInt(QStringLiteral("gesture1"), 1);
    // 1 << 40 is 1099511627776, above the int maximum of 2147483647.
    defaults.setInt(QStringLiteral("pullDownGesture"), qint64(1) << 40);
    EXPECT_FALSE(read(playbackSpeed, defaults));
    EXPECT_FALSE(read(backwardsSeconds, defaults));
    // The only matching type reads back.
    EXPECT_EQ(read(forwardsSeconds, defaults), 30);
    EXPECT_FALSE(read(gesture1, defaults));
    EXPECT_FALSE(read(pullDownGesture, defaults)); // does not fit an int
    // gesture2 was never stored.
    EXPECT_FALSE(read(gesture2, defaults));

    EXPECT_TRUE(write(playbackSpeed, 1.5, defaults));
    EXPECT_TRUE(write(segseg, 2, defaults));
    EXPECT_TRUE(write(siriPhrases, QStringList{QStringLiteral("play it")}, defaults));
    // A second UserDefaults on the same file shows that write persisted the values to disk, not
    // only to memory.
    UserDefaults reloaded(dir.filePath(QStringLiteral("UserDefaults.json")));
    EXPECT_EQ(read(playbackSpeed, reloaded), 1.5);
    // A write from an int literal is stored with the Int type.
    EXPECT_EQ(reloaded.type(QStringLiteral("segseg")), UserDefaults::Type::Int);
    EXPECT_EQ(read(siriPhrases, reloaded), QStringList{QStringLiteral("play it")});
}

TEST_F(SettingsKeysTest, FallbacksAreStoredOnlyForTheKeysThatSaySo)
{
    using namespace SettingsKeys;
    defaults.setString(QStringLiteral("gesture3"), QStringLiteral("yes")); // another type: replaced
    // These five fallbacks are returned but not stored: none of these keys appears in the stored
    // list checked below.
    EXPECT_EQ(readOrFallback(playbackSpeed, defaults), 1.0);
    EXPECT_EQ(readOrFallback(backwardsSeconds, defaults), 15);
    EXPECT_EQ(readOrFallback(forwardsSeconds, defaults), 15);
    EXPECT_EQ(readOrFallback(countryCode, defaults), GlobalStruct::regionCode(QLocale::system()));
    EXPECT_EQ(readOrFallback(segseg, defaults), 0);
    EXPECT_TRUE(readOrFallback(gesture1, defaults));
    EXPECT_TRUE(readOrFallback(gesture2, defaults));
    EXPECT_TRUE(readOrFallback(gesture3, defaults));
    EXPECT_FALSE(readOrFallback(skipsilence, defaults));
    EXPECT_FALSE(readOrFallback(autoDownloads, defaults));
    EXPECT_FALSE(readOrFallback(isSearchLocal, defaults));
    EXPECT_TRUE(readOrFallback(currentOrderNormal, defaults));
    EXPECT_TRUE(readOrFallback(currentOrderNormal2, defaults));
    EXPECT_EQ(readOrFallback(pullDownGesture, defaults), 0);

    // Sorted because the stored order is not asserted; the bool keys and pullDownGesture are the
    // ones written back.
    QStringList stored = defaults.keys();
    stored.sort();
    EXPECT_EQ(stored.join(u' '), QStringLiteral("autoDownloads currentOrderNormal currentOrderNormal2 gesture1 gesture2 "
                                                "gesture3 isSearchLocal pullDownGesture skipsilence"));
    // The stored string "yes" was overwritten with the bool fallback.
    EXPECT_EQ(defaults.boolValue(QStringLiteral("gesture3")), true);
    EXPECT_EQ(defaults.type(QStringLiteral("pullDownGesture")), UserDefaults::Type::Int);
}

TEST_F(SettingsKeysTest, ExternalAddressesTakeTheEnvironmentFirst)
{
    // Captured so that only the relative-path message can appear.
    ConsoleCapture console;
    // With nothing stored and no environment variable set, the directory uses its built-in address
    // and the cloud folder is absent.
    EXPECT_EQ(SettingsKeys::directoryBaseUrl(defaults), QStringLiteral("https://itunes.apple.com"));
    EXPECT_FALSE(SettingsKeys::cloudFolderPath(defaults));

    defaults.setString(QStringLiteral("directoryBaseURL"), QStringLiteral("http://127.0.0.1:9"));
    defaults.setString(QStringLiteral("cloudFolder"), QStringLiteral("/srv/sync/"));
    EXPECT_EQ(SettingsKeys::directoryBaseUrl(defaults), QStringLiteral("http://127.0.0.1:9"));
    // A trailing slash is dropped: "/srv/sync/" becomes "/srv/sync".
    EXPECT_EQ(SettingsKeys::cloudFolderPath(defaults), QStringLiteral("/srv/sync"));

    qputenv("VELLORAPH_DIRECTORY_URL", "http://127.0.0.1:8");
    qputenv("VELLORAPH_CLOUD_FOLDER", "/mnt/cloud");
    // Environment variables override the stored strings.
    EXPECT_EQ(SettingsKeys::directoryBaseUrl(defaults), QStringLiteral("http://127.0.0.1:8"));
    EXPECT_EQ(SettingsKeys::cloudFolderPath(defaults), QStringLiteral("/mnt/cloud"));

    qputenv("VELLORAPH_CLOUD_FOLDER", "relative/cloud");
    // A relative path is rejected outright with one console line; the stored "/srv/sync" is not
    // used as a fallback.
    EXPECT_FALSE(SettingsKeys::cloudFolderPath(defaults));
    EXPECT_EQ(console.lines(), QStringList{QStringLiteral("cloud folder is not an absolute path: relative/cloud")});
    // Environment variables are process-wide, so they are unset to keep later tests from seeing
    // them.
    qunsetenv("VELLORAPH_DIRECTORY_URL");
    qunsetenv("VELLORAPH_CLOUD_FOLDER");
}
