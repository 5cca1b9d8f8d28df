// The genre and artist list screen against the local directory server.
#include "Cells/ShowCell.h"
#include "Episodes/EpisodesViewController.h"
#include "Library/CategoriesViewController.h"
#include "Library/LibraryScreen.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace LibraryScreen;

namespace {

// The directory base address comes from an environment variable, set here to the local server's
// root before any screen is created. Its /search route answers every request with two results.
class CategoriesViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("VELLORAPH_DIRECTORY_URL", m_directory.url(QString()).toString().toUtf8());
        HttpTestServer::Response answer;
        answer.contentType = "application/json";
        // The second result has only a track name, so its row gets no artist text and opening it
        // has no feed address to use.
        answer.body = QByteArrayLiteral(
            R"({"resultCount":2,"results":[{"trackName":"Maths Hour","artistName":"Ada","feedUrl":"http://127.0.0.1:9/m.xml"},)"
            R"({"trackName":"Physics Now"}]})");
        m_directory.route(QStringLiteral("/search"), answer);
    }

    // Opens the screen as the Topics list and the podcast page do, and waits for its rows.
    NavigationController* open(bool isArtist, bool isCrossHidden)
    {
        // The navigation controller is parented to m_owner, so it is destroyed with the fixture
        // unless a test deletes it first. open waits up to 10 s for both rows to arrive.
        auto* list = new CategoriesViewController;
        list->isArtist = isArtist;
        list->isCrossHidden = isCrossHidden;
        auto* navigation = new NavigationController(list, &m_owner);
        navigation->view()->resize(600, 700);
        EXPECT_TRUE(QTest::qWaitFor([&] { return list->tableView->numberOfRows(0) == 2; }, 10000));
        return navigation;
    }

    static CategoriesViewController* listOf(NavigationController* navigation)
    {
        // The list is always the root, even after it has pushed a podcast page.
        return qobject_cast<CategoriesViewController*>(navigation->viewControllers().first());
    }

    HttpTestServer m_directory;
    QObject m_owner;
};

} // namespace

TEST_F(CategoriesViewControllerTest, GenreModeAsksForTheChartOfItsCountryEvenAnEmptyOne)
{
    GlobalStruct::categoryTitle = QStringLiteral("Education");
    GlobalStruct::categoryId = QStringLiteral("1304");
    GlobalStruct::countryCode = QString();
    NavigationController* navigation = open(false, false);
    CategoriesViewController* list = listOf(navigation);

    ASSERT_EQ(m_directory.requests().size(), 1);
    // An empty country code is still sent, as "country=". The parameters appear sorted by name,
    // with a limit of 200.
    EXPECT_EQ(m_directory.requests().first().target,
              QByteArrayLiteral("/search?country=&genreId=1304&limit=200&term=podcast"));
    EXPECT_EQ(list->title(), QStringLiteral("Education"));
    // Not hidden by isCrossHidden, the close button btn1 sits on the left.
    EXPECT_EQ(list->navigationItem()->leftBarButtonItem(), list->btn1);
    EXPECT_TRUE(navigation->navigationBar()->isShadowHidden());

    auto* cell = qobject_cast<ShowCell*>(list->cellForRow(*list->tableView, {0, 1}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->titleLabel->text(), QStringLiteral("Physics Now"));
    // The row built from the result without an artist has an empty description and a clear
    // background.
    EXPECT_EQ(cell->descriptionLabel->text(), QString());
    EXPECT_EQ(cell->backgroundColor(), Colors::clear());

    // A second opener changing the shared values does not change a loaded list.
    GlobalStruct::categoryTitle = QStringLiteral("Comedy");
    EXPECT_EQ(list->title(), QStringLiteral("Education"));
}

TEST_F(CategoriesViewControllerTest, ArtistModeSearchesForTheNameAndPushedScreensHaveNoCloseButton)
{
    GlobalStruct::categoryTitle = QStringLiteral("Ada & Bob");
    GlobalStruct::categoryId = QStringLiteral("Ada & Bob");
    const qsizetype windowsBefore = QApplication::topLevelWidgets().size();
    NavigationController* navigation = open(true, true);
    CategoriesViewController* list = listOf(navigation);

    ASSERT_EQ(m_directory.requests().size(), 1);
    // In artist mode the search term is the shared categoryId, with spaces and "&"
    // percent-encoded.
    EXPECT_EQ(m_directory.requests().first().target, QByteArrayLiteral("/search?media=podcast&term=Ada%20%26%20Bob"));
    EXPECT_EQ(list->navigationItem()->leftBarButtonItem(), nullptr);

    // A row pushes the podcast page, without a close button of its own.
    list->didSelectRow(*list->tableView, {0, 0});
    auto* page = qobject_cast<EpisodesViewController*>(navigation->topViewController());
    ASSERT_TRUE(page);
    // Loading the view first ensures the page's navigation item is set up before it is inspected.
    page->view();
    EXPECT_FALSE(page->isFromMain);
    EXPECT_EQ(page->podcast(), list->discoverTopicPodcasts.first());
    EXPECT_EQ(page->navigationItem()->leftBarButtonItem(), nullptr);
    // Selecting a row copies that result's feed address into the shared currentFeedUrl that the
    // page reads.
    EXPECT_EQ(GlobalStruct::currentFeedUrl, QStringLiteral("http://127.0.0.1:9/m.xml"));
    navigation->popViewController(false);
    EXPECT_EQ(navigation->topViewController(), list);

    // Closed, the screens leave no control of theirs behind.
    delete navigation;
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore);
}

TEST_F(CategoriesViewControllerTest, SubscribeKeepsOneRecordPerPodcast)
{
    // Starts from an empty library, so the only bookmark afterwards comes from the taps below.
    seedLibrary({}, {});
    CategoriesViewController* list = listOf(open(false, false));
    for (int tap = 0; tap < 2; ++tap) {
        const std::optional<Menu> menu = list->contextMenuForRow(*list->tableView, {0, 0}, {});
        ASSERT_EQ(menuTitles(menu), QStringList{QStringLiteral("Subscribe|bookmark")});
        // Tapping Subscribe twice on the same row must leave one record, both in memory and in the
        // saved file.
        menu->children.first().handler();
    }
    EXPECT_EQ(titles(GlobalStruct::bookmarkedPodcasts), QStringList{QStringLiteral("Maths Hour")});
    EXPECT_EQ(savedTitles(LibraryFiles::bookmarkedPodcastsName, "trackName"), QStringList{QStringLiteral("Maths Hour")});
    // Row index 2 is past the two results, so no menu is offered.
    EXPECT_FALSE(list->contextMenuForRow(*list->tableView, {0, 2}, {}));
}
