// The region picker: its entries and the country code each one sends and stores, and the top
// chart that the answer brings, also across a restart and with answers out of order.
#include "Library/LibraryScreen.h"
#include "Other/SmallControls.h"
#include "platform/ui/AlertController.h"

#include <QLocale>
#include <QTest>
#include <gtest/gtest.h>

using namespace MainScreen;
using namespace LibraryScreen;

namespace {

// Each chart is answered at once with one podcast named after its country; Germany's late.
std::optional<HttpTestServer::Response> chartOfCountry(const HttpTestServer::Request& request)
{
    const QString country = request.query.queryItemValue(QStringLiteral("country"));
    // The second argument is 500 for "DE" and 0 for every other code, so only Germany's answer is
    // held back and can arrive after a later choice's answer.
    return directoryAnswer({QStringLiteral("Top of ") + country}, country == QStringLiteral("DE") ? 500 : 0);
}

// Returns null when the picker is not an AlertController, so callers must check the pointer before
// using it.
AlertController* openPicker(ViewController& screen)
{
    screen.changeRegion();
    return qobject_cast<AlertController*>(screen.presentedViewController());
}

// Chooses the entry with this title in a newly opened picker.
void choose(ViewController& screen, const char* title)
{
    AlertController* picker = openPicker(screen);
    ASSERT_TRUE(picker);
    // indexOf gives a negative index for a title the picker lacks; the assertion then ends this
    // helper early and reports the title, but the calling test carries on.
    const int index = picker->indexOf(QString::fromUtf8(title));
    ASSERT_GE(index, 0) << title;
    picker->select(index);
}

std::optional<QString> storedCountry()
{
    return UserDefaults::standard().stringValue(QStringLiteral("countryCode"));
}

// Sets the default locale for one scope and restores the system locale when the scope ends, so
// each "Local" case starts from its own locale.
struct DefaultLocale {
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(QLocale::system()); }
};

} // namespace

TEST(RegionTest, ThePickerOffersAllLocalAndTwentyOneCountriesWithoutMarkingTheChoice)
{
    Screen screen;
    // A current country is set first, so the checks below can show that no entry is marked as the
    // current choice.
    GlobalStruct::countryCode = QStringLiteral("NL");
    AlertController* picker = openPicker(*screen.controller);
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->style(), AlertController::Style::ActionSheet);
    EXPECT_EQ(picker->alertTitle(), std::nullopt);
    EXPECT_EQ(picker->message(), std::nullopt);
    EXPECT_EQ(picker->sourceView(), screen->playButton);
    QStringList entries;
    // Every entry except "Dismiss" is left-aligned, exactly one entry has the cancel style, and no
    // entry shows an image.
    for (const AlertAction& action : picker->actions()) {
        entries.append(action.title);
        const bool cancel = action.style == AlertAction::Style::Cancel;
        EXPECT_EQ(action.titleAlignment, cancel ? Qt::AlignHCenter : Qt::AlignLeft) << action.title.toStdString();
        EXPECT_EQ(cancel, action.title == QStringLiteral("Dismiss"));
        EXPECT_TRUE(action.image.isNull());
    }
    // There are 24 entries in all: "All", "Local", the 21 countries and "Dismiss".
    EXPECT_EQ(entries, texts({"All", "Local", "Australia", "Belgium", "Brazil", "Canada", "China", "Denmark", "France",
                              "Germany", "Ireland", "Italy", "Japan", "Netherlands", "Norway", "Poland", "Russia",
                              "South Korea", "Spain", "Sweden", "Switzerland", "United Kingdom", "United States",
                              "Dismiss"}));

    // "Dismiss" changes nothing.
    GlobalStruct::topPodcasts = {podcast(QStringLiteral("Kept"))};
    picker->select(picker->indexOf(QStringLiteral("Dismiss")));
    EXPECT_EQ(GlobalStruct::countryCode, QStringLiteral("NL"));
    EXPECT_EQ(titles(GlobalStruct::topPodcasts), texts({"Kept"}));
    // Nothing was chosen, so no country code is stored.
    EXPECT_EQ(storedCountry(), std::nullopt);
}

TEST(RegionTest, EachEntrySendsAndStoresItsCountryCode)
{
    Screen screen;
    LocalDirectory directory(chartOfCountry);
    // "All" maps to the empty code, which matches the empty QString that fromLatin1 makes from "".
    const QPair<const char*, const char*> entries[] = {
        {"All", ""},              {"Australia", "AU"}, {"Belgium", "BE"}, {"Brazil", "BR"},
        {"Canada", "CA"},         {"China", "CN"},     {"Denmark", "DK"}, {"France", "FR"},
        {"Germany", "DE"},        {"Ireland", "IE"},   {"Italy", "IT"},   {"Japan", "JP"},
        {"Netherlands", "NL"},    {"Norway", "NO"},    {"Poland", "PL"},  {"Russia", "RU"},
        {"South Korea", "KR"},    {"Spain", "ES"},     {"Sweden", "SE"},  {"Switzerland", "CH"},
        {"United Kingdom", "GB"}, {"United States", "US"},
    };
    QStringList sent;
    for (const auto& [title, latin1] : entries) {
        SCOPED_TRACE(title);
        const QString code = QString::fromLatin1(latin1);
        choose(*screen.controller, title);
        EXPECT_EQ(GlobalStruct::countryCode, code);
        EXPECT_EQ(storedCountry(), code);
        sent.append(code);
    }
    // "Local" takes the region of the locale, or none like "All".
    for (const auto& [locale, code] : {QPair(QLocale(QLocale::Dutch, QLocale::Belgium), QStringLiteral("BE")),
                                       QPair(QLocale::c(), QString())}) {
        // With a Dutch locale for Belgium, "Local" yields "BE"; the C locale has no country, so
        // the result is empty, the same as "All".
        DefaultLocale local(locale);
        choose(*screen.controller, "Local");
        EXPECT_EQ(storedCountry(), code);
        sent.append(code);
    }
    // The count is 22 table entries plus 2 "Local" choices, 24 in all, and it includes Germany's
    // late answer.
    ASSERT_TRUE(directory.waitForAnswers(int(sent.size())));
    QStringList arrived = directory.sent(QStringLiteral("country"));
    // Both lists are sorted before comparing, because Germany's late answer can change the order
    // of arrival.
    arrived.sort();
    sent.sort();
    EXPECT_EQ(arrived, sent);
    // Whatever the country, every request carries the same genre, limit and term.
    for (const HttpTestServer::Request& request : directory.server.requests()) {
        EXPECT_EQ(request.query.queryItemValue(QStringLiteral("genreId")), QStringLiteral("26"));
        EXPECT_EQ(request.query.queryItemValue(QStringLiteral("limit")), QStringLiteral("200"));
        EXPECT_EQ(request.query.queryItemValue(QStringLiteral("term")), QStringLiteral("podcast"));
    }
}

TEST(RegionTest, TheNewestChoicesChartFillsPopularAndTheNextStartAsksForItsCountry)
{
    Screen screen;
    LocalDirectory directory(chartOfCountry);
    GlobalStruct::segmentIndex = 1; // Library shown: the chart changes all the same
    GlobalStruct::topPodcasts = {podcast(QStringLiteral("Old chart"))};

    // Germany's chart comes after the Netherlands' and is dropped.
    choose(*screen.controller, "Germany");
    // The old chart is cleared as soon as a choice is made, before any answer arrives.
    EXPECT_TRUE(GlobalStruct::topPodcasts.isEmpty());
    choose(*screen.controller, "Netherlands");
    // Both answers must arrive, so Germany's late one has come back by the time the chart is
    // checked and could have overwritten it.
    ASSERT_TRUE(directory.waitForAnswers(2));
    EXPECT_EQ(titles(GlobalStruct::topPodcasts), texts({"Top of NL"}));
    EXPECT_EQ(storedCountry(), QStringLiteral("NL"));

    // A new main screen asks for the stored country's chart as it loads.
    screen.controller.reset();
    // The chart is cleared so that the check below can only pass if the new screen loads it again.
    GlobalStruct::topPodcasts.clear();
    auto* player = new FakeAudioPlayer;
    ViewController next(player);
    // Loading the view sends the third request, which uses the stored country.
    next.view();
    ASSERT_TRUE(directory.waitForAnswers(3));
    EXPECT_EQ(directory.sent(QStringLiteral("country")).last(), QStringLiteral("NL"));
    EXPECT_EQ(titles(GlobalStruct::topPodcasts), texts({"Top of NL"}));
}
