#include "Services/CloudDataManager.h"

#include "support/ConsoleCapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A documents folder whose own path holds the word "downloaded" is mirrored like any other:
// the exclusion looks only at the paths inside the mirrored folder.
TEST(CloudDataManagerPath, ADocumentsFolderUnderADownloadedFolderIsStillMirrored)
{
    QTemporaryDir home;
    QTemporaryDir chosen;
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/downloaded-apps")).toUtf8());
    qputenv("VELLORAPH_CLOUD_FOLDER", chosen.path().toUtf8());
    CloudDataManager& manager = CloudDataManager::shared();
    ASSERT_TRUE(manager.localDocumentsURL().contains(QStringLiteral("downloaded")));
    QDir().mkpath(manager.localDocumentsURL());
    QFile file(manager.localDocumentsURL() + QStringLiteral("/markedEpisodes.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[]");
    file.close();

    manager.restoreFromCloud(); // activation creates the mirror folder
    ConsoleCapture console;
    manager.copyToCloud();
    EXPECT_EQ(console.lines(), QStringList{QStringLiteral("Copied to iCloud")});
    EXPECT_TRUE(QFile::exists(*manager.cloudDocumentsURL() + QStringLiteral("/markedEpisodes.json")));
}
