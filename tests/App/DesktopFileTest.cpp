// The desktop entry declares the OPML file types and the three quick actions, each launching
// the program with the quick action's type; installing puts it, the program and the icon
// where desktops look for them.
#include "App/SceneDelegate.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Groups of key=value lines, as desktop entries are written.
QMap<QString, QMap<QString, QString>> readDesktopEntry(const QString& path)
{
    // A file that cannot be opened gives an empty map, so the lookups below yield empty strings
    // and the expectations fail instead of crashing.
    QMap<QString, QMap<QString, QString>> groups;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return groups;
    }
    QString group;
    // Split on newline only: a carriage return at a line's end would stay in the header or value.
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        // A bracketed line starts a group; key lines go into it until the next header, and lines
        // before any header go under the empty group name.
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2);
        } else if (const qsizetype equals = line.indexOf(QLatin1Char('=')); equals > 0) {
            // Only the first equals sign splits, so values may contain more; lines without one, or
            // starting with one, are skipped.
            groups[group][line.left(equals)] = line.mid(equals + 1);
        }
    }
    return groups;
}

TEST(DesktopFileTest, DeclaresOpmlFilesAndTheThreeQuickActions)
{
    // Read from the source tree, relative to the fixtures folder, rather than from an install.
    const auto entry = readDesktopEntry(QStringLiteral(VELLORAPH_FIXTURES_DIR "/../../resources/velloraph.desktop"));
    const QMap<QString, QString> main = entry.value(QStringLiteral("Desktop Entry"));
    EXPECT_EQ(main.value(QStringLiteral("Exec")), QStringLiteral("velloraph %f"));
    EXPECT_TRUE(main.value(QStringLiteral("MimeType")).split(QLatin1Char(';')).contains(QStringLiteral("text/x-opml+xml")));
    const QStringList actions = main.value(QStringLiteral("Actions")).split(QLatin1Char(';'), Qt::SkipEmptyParts);

    // Expected names in the order the entry lists its actions.
    const QStringList titles = {QStringLiteral("Popular"), QStringLiteral("Library"), QStringLiteral("Topics")};
    // ASSERT stops the test before actions[i] is indexed when the count differs.
    ASSERT_EQ(actions.size(), SceneDelegate::quickActionCount);
    for (int i = 0; i < SceneDelegate::quickActionCount; ++i) {
        const QMap<QString, QString> action = entry.value(QStringLiteral("Desktop Action ") + actions[i]);
        EXPECT_EQ(action.value(QStringLiteral("Name")), titles[i]);
        // Each action must launch with the type of the matching activity entry, so the first three
        // entries and the entry's actions must share one order.
        EXPECT_EQ(action.value(QStringLiteral("Exec")),
                  QStringLiteral("velloraph --quick-action ") + SceneDelegate::activityNotifications()[i].first);
    }
}

TEST(DesktopFileTest, InstallPutsProgramEntryAndIconWhereDesktopsLook)
{
    QTemporaryDir prefix;
    QProcess install;
    // Runs a cmake install of the build tree into the temporary prefix.
    install.start(QStringLiteral(VELLORAPH_CMAKE),
                  {QStringLiteral("--install"), QStringLiteral(VELLORAPH_BUILD_DIR), QStringLiteral("--prefix"), prefix.path()});
    // Waits at most 60000 ms; on a non-zero exit the install's error output is printed.
    ASSERT_TRUE(install.waitForFinished(60000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();

    const QFileInfo program(prefix.filePath(QStringLiteral("bin/velloraph")));
    EXPECT_TRUE(program.isFile() && program.isExecutable());
    const auto entry = readDesktopEntry(prefix.filePath(QStringLiteral("share/applications/velloraph.desktop")));
    const QString icon = entry.value(QStringLiteral("Desktop Entry")).value(QStringLiteral("Icon"));
    EXPECT_EQ(icon, QStringLiteral("velloraph"));
    // The icon name from the installed entry must match an SVG in the hicolor scalable apps
    // folder.
    EXPECT_TRUE(QFileInfo(prefix.filePath(QStringLiteral("share/icons/hicolor/scalable/apps/") + icon + QStringLiteral(".svg"))).isFile());
}

} // namespace
