// Alternate icons: the choice shows at once, is remembered for the next start, and a name
// that is not declared changes nothing.
#include "platform/system/AlternateIcons.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Three icons of distinct colours, so the shown one can be told apart by its pixels.
struct IconFiles {
    IconFiles()
    {
        for (const auto& [name, colour] : {std::pair{"primary", "#ff0000"}, {"green", "#00ff00"}, {"blue", "#0000ff"}}) {
            QFile file(dir.filePath(QLatin1StringView(name) + QStringLiteral(".svg")));
            file.open(QIODevice::WriteOnly);
            file.write(QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\"><rect width=\"16\" "
                                  "height=\"16\" fill=\"") + colour + "\"/></svg>");
        }
    }
    QString path(const char* name) const { return dir.filePath(QLatin1StringView(name) + QStringLiteral(".svg")); }
    void declare() const
    {
        AlternateIcons::declare(path("primary"), {{QStringLiteral("AppIcon-Green"), path("green")},
                                                  {QStringLiteral("AppIcon-Blue"), path("blue")}});
    }

    QTemporaryDir dir;
};

QRgb shownColour()
{
    return QApplication::windowIcon().pixmap(16, 16).toImage().pixel(8, 8) & 0xffffff;
}

class AlternateIconsTest : public ::testing::Test {
protected:
    void SetUp() override { QFile::remove(AlternateIcons::choiceFile()); }
    void TearDown() override { QFile::remove(AlternateIcons::choiceFile()); }
};

} // namespace

TEST_F(AlternateIconsTest, ChoiceShowsAtOnceAndAgainAtTheNextStart)
{
    const IconFiles files;
    files.declare();
    EXPECT_EQ(AlternateIcons::alternateIconName(), std::nullopt);
    EXPECT_EQ(shownColour(), 0xff0000u);

    std::optional<QString> error = QStringLiteral("not called");
    AlternateIcons::setAlternateIconName(QStringLiteral("AppIcon-Blue"), [&](const auto& e) { error = e; });
    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(shownColour(), 0x0000ffu);

    QApplication::setWindowIcon(QIcon()); // a new run starts without it
    files.declare();
    EXPECT_EQ(AlternateIcons::alternateIconName(), QStringLiteral("AppIcon-Blue"));
    EXPECT_EQ(shownColour(), 0x0000ffu);

    AlternateIcons::setAlternateIconName(std::nullopt);
    files.declare();
    EXPECT_EQ(AlternateIcons::alternateIconName(), std::nullopt);
    EXPECT_EQ(shownColour(), 0xff0000u);
}

TEST_F(AlternateIconsTest, UndeclaredNamesChangeNothing)
{
    const IconFiles files;
    files.declare();
    AlternateIcons::setAlternateIconName(QStringLiteral("AppIcon-Green"));

    std::optional<QString> error;
    AlternateIcons::setAlternateIconName(QStringLiteral("AppIcon-1"), [&](const auto& e) { error = e; });
    EXPECT_EQ(error, QStringLiteral("no alternate icon named AppIcon-1"));
    EXPECT_EQ(AlternateIcons::alternateIconName(), QStringLiteral("AppIcon-Green"));
    EXPECT_EQ(shownColour(), 0x00ff00u);

    // A remembered icon that a later version no longer declares gives the primary one.
    AlternateIcons::declare(files.path("primary"), {});
    EXPECT_EQ(AlternateIcons::alternateIconName(), std::nullopt);
    EXPECT_EQ(shownColour(), 0xff0000u);
}
