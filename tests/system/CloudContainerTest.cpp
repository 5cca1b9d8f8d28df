/*
 * Checks how CloudContainer picks a cloud mirror folder. No folder, a relative folder, a missing
 * folder, or one whose mirror would overlap the local documents gives no container. Otherwise it
 * creates one Velloraph folder inside the chosen folder and returns its canonical path, with
 * Documents beneath it.
 */
#include "platform/system/CloudContainer.h"

#include "platform/foundation/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(CloudContainer, NoFolderOrAMissingOneGivesNoContainer)
{
    EXPECT_FALSE(CloudContainer::containerPath(std::nullopt));
    EXPECT_FALSE(CloudContainer::containerPath(QStringLiteral("relative/folder")));
    EXPECT_FALSE(CloudContainer::containerPath(QStringLiteral("/nonexistent/velloraph-cloud")));
    // The check must not create a missing folder as a side effect.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/nonexistent/velloraph-cloud")));
}

TEST(CloudContainer, TheContainerIsAFolderOfOurOwnInsideTheChosenOne)
{
    QTemporaryDir chosen;
    // canonicalFilePath resolves any symlink in the temporary path, so the expected string matches
    // the canonical path that containerPath returns.
    const QString container = QFileInfo(chosen.path()).canonicalFilePath() + QStringLiteral("/Velloraph");
    EXPECT_EQ(CloudContainer::containerPath(chosen.path()), container);
    EXPECT_TRUE(QFileInfo(container).isDir());
    // Hidden is included, so even a dot file left beside Velloraph would fail this.
    EXPECT_EQ(QDir(chosen.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("Velloraph")});
    EXPECT_EQ(CloudContainer::documentsPath(container), container + QStringLiteral("/Documents"));
}

TEST(CloudContainer, AFolderWhoseMirrorWouldOverlapTheLocalDocumentsGivesNoContainer)
{
    // Created first, so the two checks below can only fail because of overlap, not because the
    // folder is missing.
    QDir().mkpath(AppPaths::documentsDir());
    // <data>/Velloraph/Documents is the local documents folder itself.
    EXPECT_FALSE(CloudContainer::containerPath(qEnvironmentVariable("XDG_DATA_HOME")));
    // A mirror inside the documents folder would copy the folder into itself.
    EXPECT_FALSE(CloudContainer::containerPath(AppPaths::documentsDir()));
    // A refused folder must leave nothing behind inside the documents folder.
    EXPECT_FALSE(QFileInfo::exists(AppPaths::documentsDir() + QStringLiteral("/Velloraph")));
}
