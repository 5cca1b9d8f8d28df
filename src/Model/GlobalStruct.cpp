/*
 * Defines the parts of the shared state that need code or data: the region-code helper and the
 * three constant tables. The palette is built once by an immediately invoked lambda during static
 * initialization. The two category lists are parallel, so the same position in each names one
 * genre.
 */
#include "Model/GlobalStruct.h"

// Returns an empty string for a locale with no territory instead of passing AnyTerritory to
// territoryToCode. The header's countryCode default is computed from the system locale through
// this function.
QString GlobalStruct::regionCode(const QLocale& locale)
{
    if (locale.territory() == QLocale::AnyTerritory) {
        return {};
    }
    return QLocale::territoryToCode(locale.territory());
}

// Holds the ten named system colors first, in list order, then the fourteen fixed colors below, 24
// in all, with the system indigo at index 0 as the header states.
const QList<Color> GlobalStruct::tintPalette = [] {
    QList<Color> palette;
    // Each name is Latin-1 text, turned into a QString before the Color::system lookup.
    for (const char* name : {"systemIndigo", "systemBlue", "systemGreen", "systemPurple", "systemOrange",
                             "systemPink", "systemRed", "systemTeal", "systemYellow", "systemGray"}) {
        palette.append(*Color::system(QString::fromLatin1(name)));
    }
    // Each row is red, green and blue on the 0 to 255 scale, passed in that order to
    // Color::rgb255.
    const int rgb[][3] = {
        {230, 128, 67}, {75, 183, 134},  {244, 104, 129}, {69, 222, 202}, {75, 159, 240},  {240, 170, 60},  {196, 67, 234},
        {175, 218, 80}, {89, 59, 202},   {250, 232, 133}, {240, 119, 69}, {200, 140, 145}, {130, 173, 242}, {228, 66, 90},
    };
    for (const auto& c : rgb) {
        palette.append(Color::rgb255(c[0], c[1], c[2]));
    }
    return palette;
}();

// Holds 67 titles. It must keep the same length and order as categoryIds, because a title and its
// id are matched only by position.
const QStringList GlobalStruct::categoryTitles = {
    QStringLiteral("Arts"),
    QStringLiteral("Food"),
    QStringLiteral("Literature"),
    QStringLiteral("Design"),
    QStringLiteral("Performing Arts"),
    QStringLiteral("Visual Arts"),
    QStringLiteral("Fashion & Beauty"),
    QStringLiteral("Business"),
    QStringLiteral("Careers"),
    QStringLiteral("Investing"),
    QStringLiteral("Management & Marketing"),
    QStringLiteral("Business News"),
    QStringLiteral("Shopping"),
    QStringLiteral("Comedy"),
    QStringLiteral("Education"),
    QStringLiteral("K-12"),
    QStringLiteral("Higher Education"),
    QStringLiteral("Educational Technology"),
    QStringLiteral("Language Courses"),
    QStringLiteral("Training"),
    QStringLiteral("Games & Hobbies"),
    QStringLiteral("Video Games"),
    QStringLiteral("Automotive"),
    QStringLiteral("Aviation"),
    QStringLiteral("Hobbies"),
    QStringLiteral("Other Games"),
    QStringLiteral("Government & Organisations"),
    QStringLiteral("National"),
    QStringLiteral("Regional"),
    QStringLiteral("Local"),
    QStringLiteral("Non-Profit"),
    QStringLiteral("Health"),
    QStringLiteral("Fitness & Nutrition"),
    QStringLiteral("Self-Help"),
    QStringLiteral("Sexuality"),
    QStringLiteral("Alternative Health"),
    QStringLiteral("Kids & Family"),
    QStringLiteral("Music"),
    QStringLiteral("News"),
    QStringLiteral("Religion & Spirituality"),
    QStringLiteral("Buddhism"),
    QStringLiteral("Christianity"),
    QStringLiteral("Islam"),
    QStringLiteral("Judaism"),
    QStringLiteral("Spirituality"),
    QStringLiteral("Hinduism"),
    QStringLiteral("Other"),
    QStringLiteral("Science & Medicine"),
    QStringLiteral("Natural Sciences"),
    QStringLiteral("Medicine"),
    QStringLiteral("Social Sciences"),
    QStringLiteral("Society & Culture"),
    QStringLiteral("Personal Journals"),
    QStringLiteral("Places & Travel"),
    QStringLiteral("Philosophy"),
    QStringLiteral("History"),
    QStringLiteral("Sports & Recreation"),
    QStringLiteral("Outdoor"),
    QStringLiteral("Professional"),
    QStringLiteral("College & High School"),
    QStringLiteral("Amateur"),
    QStringLiteral("Technology"),
    QStringLiteral("Gadgets"),
    QStringLiteral("Tech News"),
    QStringLiteral("Podcasting"),
    QStringLiteral("Software How-To"),
    QStringLiteral("TV & Film"),
};

// Holds 67 ids, each belonging to the title at the same index above. Adding a genre means
// inserting its title and its id at the same position in both lists.
const QStringList GlobalStruct::categoryIds = {
    QStringLiteral("1301"), QStringLiteral("1306"), QStringLiteral("1401"), QStringLiteral("1402"),
    QStringLiteral("1405"), QStringLiteral("1406"), QStringLiteral("1459"), QStringLiteral("1321"),
    QStringLiteral("1410"), QStringLiteral("1412"), QStringLiteral("1413"), QStringLiteral("1471"),
    QStringLiteral("1472"), QStringLiteral("1303"), QStringLiteral("1304"), QStringLiteral("1415"),
    QStringLiteral("1416"), QStringLiteral("1468"), QStringLiteral("1469"), QStringLiteral("1470"),
    QStringLiteral("1323"), QStringLiteral("1404"), QStringLiteral("1454"), QStringLiteral("1455"),
    QStringLiteral("1460"), QStringLiteral("1461"), QStringLiteral("1325"), QStringLiteral("1473"),
    QStringLiteral("1474"), QStringLiteral("1475"), QStringLiteral("1476"), QStringLiteral("1307"),
    QStringLiteral("1417"), QStringLiteral("1420"), QStringLiteral("1421"), QStringLiteral("1481"),
    QStringLiteral("1305"), QStringLiteral("1310"), QStringLiteral("1489"), QStringLiteral("1314"),
    QStringLiteral("1438"), QStringLiteral("1439"), QStringLiteral("1440"), QStringLiteral("1441"),
    QStringLiteral("1444"), QStringLiteral("1463"), QStringLiteral("1464"), QStringLiteral("1315"),
    QStringLiteral("1477"), QStringLiteral("1478"), QStringLiteral("1479"), QStringLiteral("1324"),
    QStringLiteral("1302"), QStringLiteral("1320"), QStringLiteral("1443"), QStringLiteral("1462"),
    QStringLiteral("1316"), QStringLiteral("1456"), QStringLiteral("1465"), QStringLiteral("1466"),
    QStringLiteral("1467"), QStringLiteral("1318"), QStringLiteral("1446"), QStringLiteral("1448"),
    QStringLiteral("1450"), QStringLiteral("1480"), QStringLiteral("1309"),
};
