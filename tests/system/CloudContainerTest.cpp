#include "platform/system/CloudContainer.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(CloudContainer, NoFolderChosenOrAMissingOneGivesNoContainer)
{
    EXPECT_FALSE(CloudContainer::chosenFolder());
    EXPECT_FALSE(CloudContainer::containerPath());

    qputenv("VELLORAPH_CLOUD_FOLDER", "relative/folder");
    EXPECT_FALSE(CloudContainer::containerPath());
    qputenv("VELLORAPH_CLOUD_FOLDER", "/nonexistent/velloraph-cloud");
    EXPECT_FALSE(CloudContainer::containerPath());
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/nonexistent/velloraph-cloud")));
    qunsetenv("VELLORAPH_CLOUD_FOLDER");
}

TEST(CloudContainer, TheEnvironmentWinsOverTheSettingAndTheContainerIsAFolderOfOurOwn)
{
    QTemporaryDir fromSetting;
    QTemporaryDir fromEnvironment;
    UserDefaults::standard().setString(QStringLiteral("cloudFolder"), fromSetting.path());
    const QString settingContainer = QFileInfo(fromSetting.path()).canonicalFilePath() + QStringLiteral("/Velloraph");
    EXPECT_EQ(CloudContainer::containerPath(), settingContainer);
    EXPECT_TRUE(QFileInfo(settingContainer).isDir());
    EXPECT_EQ(CloudContainer::documentsPath(settingContainer), settingContainer + QStringLiteral("/Documents"));

    qputenv("VELLORAPH_CLOUD_FOLDER", fromEnvironment.path().toUtf8());
    EXPECT_EQ(CloudContainer::containerPath(), QFileInfo(fromEnvironment.path()).canonicalFilePath() + QStringLiteral("/Velloraph"));
    qunsetenv("VELLORAPH_CLOUD_FOLDER");
}

TEST(CloudContainer, AFolderWhoseMirrorWouldOverlapTheLocalDocumentsGivesNoContainer)
{
    // <data>/Velloraph/Documents is the local documents folder itself.
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    QDir().mkpath(AppPaths::documentsDir());
    qputenv("VELLORAPH_CLOUD_FOLDER", dataHome.toUtf8());
    EXPECT_FALSE(CloudContainer::containerPath());
    // A mirror inside the documents folder would copy the folder into itself.
    qputenv("VELLORAPH_CLOUD_FOLDER", AppPaths::documentsDir().toUtf8());
    EXPECT_FALSE(CloudContainer::containerPath());
    qunsetenv("VELLORAPH_CLOUD_FOLDER");
}
