#include "Services/FeedConversion.h"

#include "platform/foundation/Clock.h"

#include <QList>
#include <array>
#include <string>
#include <string_view>

namespace {

// Reads a date text from left to right; every read either advances or fails.
class Scanner {
public:
    explicit Scanner(QStringView text)
        : m_text(text.trimmed())
    {
    }

    bool atEnd() const { return m_pos >= m_text.size(); }
    QChar peek() const { return atEnd() ? QChar() : m_text[m_pos]; }
    qsizetype position() const { return m_pos; }
    void reset(qsizetype position) { m_pos = position; }

    bool take(QChar ch)
    {
        if (peek() != ch) {
            return false;
        }
        ++m_pos;
        return true;
    }

    // At least one space (or tab); false when there is none.
    bool spaces()
    {
        const qsizetype start = m_pos;
        while (peek() == u' ' || peek() == u'\t') {
            ++m_pos;
        }
        return m_pos > start;
    }

    // minDigits to maxDigits decimal digits.
    std::optional<int> number(int minDigits, int maxDigits)
    {
        int value = 0;
        int count = 0;
        while (count < maxDigits && atDigit()) {
            value = value * 10 + (peek().unicode() - u'0');
            ++m_pos;
            ++count;
        }
        if (count < minDigits) {
            return std::nullopt;
        }
        return value;
    }

    // Skips a run of digits (possibly empty).
    void skipDigits()
    {
        while (atDigit()) {
            ++m_pos;
        }
    }

    // A run of ASCII letters (possibly empty).
    QStringView letters()
    {
        const qsizetype start = m_pos;
        while ((peek() >= u'a' && peek() <= u'z') || (peek() >= u'A' && peek() <= u'Z')) {
            ++m_pos;
        }
        return m_text.sliced(start, m_pos - start);
    }

private:
    // Only 0-9: QChar::isDigit() also takes the digits of other scripts, which no number
    // here is read from.
    bool atDigit() const { return peek() >= u'0' && peek() <= u'9'; }

    QStringView m_text;
    qsizetype m_pos = 0;
};

struct DateParts {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    int zoneOffsetSeconds = 0;
};

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month)
{
    static constexpr std::array<int, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[size_t(month - 1)];
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian calendar).
qint64 daysFromCivil(int year, int month, int day)
{
    year -= month <= 2;
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const qint64 yearOfEra = year - era * 400;
    const qint64 dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

std::optional<QDateTime> toDateTime(const DateParts& p)
{
    if (p.month < 1 || p.month > 12 || p.day < 1 || p.day > daysInMonth(p.year, p.month) || p.hour > 23 || p.minute > 59
        || p.second > 60) {
        return std::nullopt;
    }
    const qint64 seconds = daysFromCivil(p.year, p.month, p.day) * 86400 + p.hour * 3600 + p.minute * 60 + p.second
        - p.zoneOffsetSeconds;
    return QDateTime::fromMSecsSinceEpoch(seconds * 1000 + p.millisecond, Qt::UTC);
}

// The letters in ASCII lower case, when there are at most 15 of them (names in dates are
// short); empty otherwise. Plain byte compares keep date reading cheap for long feeds.
std::string asciiLower(QStringView letters)
{
    std::string lower;
    if (letters.size() > 15) {
        return lower;
    }
    for (const QChar ch : letters) {
        lower += char(ch.unicode() | 0x20); // only ASCII letters reach here
    }
    return lower;
}

std::optional<int> monthNumber(QStringView name)
{
    static constexpr std::array<std::string_view, 12> months = {"january", "february", "march", "april", "may", "june",
        "july", "august", "september", "october", "november", "december"};
    const std::string lower = asciiLower(name);
    if (lower.size() < 3) {
        return std::nullopt;
    }
    for (size_t i = 0; i < months.size(); ++i) {
        // The three-letter abbreviation, the full name, or "sept".
        if (months[i].starts_with(lower) && (lower.size() == 3 || lower.size() == months[i].size() || lower == "sept")) {
            return int(i) + 1;
        }
    }
    return std::nullopt;
}

// "+hhmm", "-hhmm", "+hh:mm" (and "+hh" when allowShortOffset) as seconds east of UTC.
std::optional<int> numericZone(Scanner& scanner, bool allowShortOffset)
{
    const int sign = scanner.take(u'+') ? 1 : (scanner.take(u'-') ? -1 : 0);
    if (sign == 0) {
        return std::nullopt;
    }
    const std::optional<int> hours = scanner.number(2, 2);
    if (!hours) {
        return std::nullopt;
    }
    scanner.take(u':');
    std::optional<int> minutes = scanner.number(2, 2);
    if (!minutes && allowShortOffset) {
        minutes = 0;
    }
    if (!minutes || *minutes > 59) {
        return std::nullopt;
    }
    return sign * (*hours * 3600 + *minutes * 60);
}

std::optional<int> rfc822Zone(Scanner& scanner)
{
    if (scanner.peek() == u'+' || scanner.peek() == u'-') {
        return numericZone(scanner, false);
    }
    struct NamedZone {
        std::string_view name;
        int hours;
    };
    static constexpr std::array<NamedZone, 12> zones = {{{"gmt", 0}, {"ut", 0}, {"utc", 0}, {"z", 0}, {"est", -5},
        {"edt", -4}, {"cst", -6}, {"cdt", -5}, {"mst", -7}, {"mdt", -6}, {"pst", -8}, {"pdt", -7}}};
    const std::string name = asciiLower(scanner.letters());
    for (const NamedZone& zone : zones) {
        if (name == zone.name) {
            return zone.hours * 3600;
        }
    }
    return std::nullopt;
}

// [weekday[","]] d MMM yyyy HH:mm[:ss] zone; some feeds leave out the comma after the weekday.
std::optional<QDateTime> readRfc822(QStringView text)
{
    Scanner scanner(text);
    const qsizetype start = scanner.position();
    if (scanner.letters().isEmpty() || !(scanner.take(u',') || scanner.spaces())) {
        scanner.reset(start);
    }
    scanner.spaces();
    DateParts parts;
    const std::optional<int> day = scanner.number(1, 2);
    if (!day || !scanner.spaces()) {
        return std::nullopt;
    }
    const std::optional<int> month = monthNumber(scanner.letters());
    if (!month || !scanner.spaces()) {
        return std::nullopt;
    }
    const qsizetype yearStart = scanner.position();
    std::optional<int> year = scanner.number(2, 4);
    if (!year || scanner.position() - yearStart == 3 || !scanner.spaces()) {
        return std::nullopt;
    }
    if (scanner.position() - yearStart <= 3) { // two-digit years of old feeds, as RFC 2822 reads them
        *year += *year < 50 ? 2000 : 1900;
    }
    const std::optional<int> hour = scanner.number(1, 2);
    if (!hour || !scanner.take(u':')) {
        return std::nullopt;
    }
    const std::optional<int> minute = scanner.number(2, 2);
    if (!minute) {
        return std::nullopt;
    }
    std::optional<int> second = 0;
    if (scanner.take(u':')) {
        second = scanner.number(2, 2);
        if (!second) {
            return std::nullopt;
        }
    }
    scanner.spaces();
    const bool numericOffset = scanner.peek() == u'+' || scanner.peek() == u'-';
    const std::optional<int> zone = rfc822Zone(scanner);
    // "+0000 EST": a zone name after a numeric offset is a label; the offset counts.
    if (scanner.spaces() && numericOffset) {
        scanner.letters();
        scanner.spaces();
    }
    if (!zone || !scanner.atEnd()) {
        return std::nullopt;
    }
    parts = {*year, *month, *day, *hour, *minute, *second, 0, *zone};
    return toDateTime(parts);
}

// yyyy-MM-dd[(T| )HH:mm[:ss[.fff…]][Z|±hh[:mm]]]; no zone means UTC.
std::optional<QDateTime> readIso8601(QStringView text)
{
    Scanner scanner(text);
    DateParts parts;
    const std::optional<int> year = scanner.number(4, 4);
    if (!year || !scanner.take(u'-')) {
        return std::nullopt;
    }
    const std::optional<int> month = scanner.number(2, 2);
    if (!month || !scanner.take(u'-')) {
        return std::nullopt;
    }
    const std::optional<int> day = scanner.number(2, 2);
    if (!day) {
        return std::nullopt;
    }
    parts.year = *year;
    parts.month = *month;
    parts.day = *day;
    if (scanner.atEnd()) {
        return toDateTime(parts);
    }
    if (!scanner.take(u'T') && !scanner.take(u't') && !scanner.take(u' ')) {
        return std::nullopt;
    }
    const std::optional<int> hour = scanner.number(2, 2);
    std::optional<int> minute;
    if (!hour || !scanner.take(u':') || !(minute = scanner.number(2, 2))) {
        return std::nullopt;
    }
    parts.hour = *hour;
    parts.minute = *minute;
    if (scanner.take(u':')) {
        const std::optional<int> second = scanner.number(2, 2);
        if (!second) {
            return std::nullopt;
        }
        parts.second = *second;
        if (scanner.take(u'.') || scanner.take(u',')) {
            const qsizetype fractionStart = scanner.position();
            const std::optional<int> fraction = scanner.number(1, 3);
            if (!fraction) {
                return std::nullopt;
            }
            const qsizetype digits = scanner.position() - fractionStart;
            parts.millisecond = *fraction * (digits == 1 ? 100 : digits == 2 ? 10 : 1);
            scanner.skipDigits(); // finer than milliseconds: dropped
        }
    }
    if (scanner.take(u'Z') || scanner.take(u'z')) {
        parts.zoneOffsetSeconds = 0;
    } else if (!scanner.atEnd()) {
        const std::optional<int> zone = numericZone(scanner, true);
        if (!zone) {
            return std::nullopt;
        }
        parts.zoneOffsetSeconds = *zone;
    }
    if (!scanner.atEnd()) {
        return std::nullopt;
    }
    return toDateTime(parts);
}

// A whole number in decimal digits with at most one leading sign; nullopt otherwise
// (also when it does not fit in 64 bits).
std::optional<qint64> wholeNumber(QStringView piece)
{
    bool ok = false;
    const qint64 value = piece.toLongLong(&ok, 10);
    if (!ok || piece.isEmpty()) {
        return std::nullopt;
    }
    const QStringView digits = piece.front() == u'+' || piece.front() == u'-' ? piece.sliced(1) : piece;
    for (const QChar ch : digits) {
        if (ch < u'0' || ch > u'9') {
            return std::nullopt;
        }
    }
    return digits.isEmpty() ? std::nullopt : std::optional<qint64>(value);
}

} // namespace

std::optional<QDateTime> readFeedDate(QStringView text)
{
    if (std::optional<QDateTime> date = readRfc822(text)) {
        return date;
    }
    return readIso8601(text);
}

std::optional<double> readFeedDuration(QStringView text)
{
    // Whole seconds beyond 2^53 cannot be held exactly by the double that the library
    // files store: a longer duration is no duration. Counting in integers keeps a long run
    // of pieces from becoming infinite (60^174 is beyond a double) or NaN (0 times that).
    constexpr qint64 longestDuration = qint64(1) << 53;
    // Pieces from the last one backwards, each worth 60 times the one after it; the factor
    // stops growing once no piece but 0 can be multiplied by it.
    qint64 seconds = 0;
    qint64 factor = 1;
    qsizetype end = text.size();
    while (true) {
        const qsizetype colon = end > 0 ? text.lastIndexOf(u':', end - 1) : -1;
        const qsizetype start = colon + 1;
        const std::optional<qint64> piece = wholeNumber(text.sliced(start, end - start));
        if (!piece || *piece < 0) {
            return std::nullopt;
        }
        if (*piece != 0) {
            if (factor > longestDuration || *piece > (longestDuration - seconds) / factor) {
                return std::nullopt;
            }
            seconds += *piece * factor;
        }
        if (colon < 0) {
            return double(seconds);
        }
        if (factor <= longestDuration) {
            factor *= 60;
        }
        end = colon;
    }
}

EpisodePtr makeEpisode(const RSSFeedItem& item)
{
    const std::optional<QDateTime> date = item.pubDate ? readFeedDate(*item.pubDate) : std::nullopt;
    const std::optional<double> duration = item.iTunesDuration ? readFeedDuration(*item.iTunesDuration) : std::nullopt;
    return std::make_shared<Episode>(item.title.value_or(QString()),
                                     Episode::referenceSeconds(date.value_or(Clock::currentDateTime())),
                                     item.description.value_or(QString()), item.iTunesAuthor.value_or(QString()),
                                     item.iTunesImage, item.enclosureUrl.value_or(QString()), duration);
}

PodcastPtr makePodcast(const RSSFeed& feed, const QUrl& address)
{
    const std::optional<qint64> itemCount = feed.items ? std::optional<qint64>(feed.items->size()) : std::nullopt;
    return std::make_shared<Podcast>(feed.title, feed.iTunesAuthor, feed.imageUrl ? feed.imageUrl : feed.iTunesImage,
                                     itemCount, address.toString(QUrl::FullyEncoded), feed.iTunesCategory,
                                     feed.iTunesExplicit);
}

QList<EpisodePtr> makeEpisodes(const RSSFeed& feed)
{
    QList<EpisodePtr> episodes;
    if (!feed.items) {
        return episodes;
    }
    episodes.reserve(feed.items->size());
    for (const RSSFeedItem& item : *feed.items) {
        EpisodePtr episode = makeEpisode(item);
        if (!episode->imageUrl) {
            episode->imageUrl = feed.iTunesImage;
        }
        episodes.append(std::move(episode));
    }
    return episodes;
}
