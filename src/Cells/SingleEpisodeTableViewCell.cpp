#include "Cells/SingleEpisodeTableViewCell.h"

#include "Cells/ShowNotes.h"
#include "Model/GlobalStruct.h"
#include "Other/GlobalExtensions.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Fonts.h"

#include <QLocale>
#include <QVBoxLayout>

namespace {

// The publication date and the length; a date beyond what can be written shows today.
QString dateAndDuration(const Episode& episode)
{
    QDateTime published = episode.pubDateTime();
    if (!published.isValid()) {
        published = Clock::currentDateTime();
    }
    // With no known duration the line ends in " - " with nothing after it.
    const QString duration = episode.duration ? formatDuration(*episode.duration) : QString();
    // QLocale() is the default locale, so the abbreviated month name follows the system language.
    return QLocale().toString(published.toLocalTime(), QStringLiteral("dd-MMM-yyyy")) + QStringLiteral(" - ") + duration;
}

// The season of the feed's item for this episode (the one whose enclosure is its stream
// address); 1 when there is no such item or it names no season.
qint64 season(const Episode& episode, const RSSFeed& feed)
{
    // The first matching item wins; later items with the same enclosure are never looked at.
    for (const RSSFeedItem& item : feed.items.value_or(QList<RSSFeedItem>())) {
        if (item.enclosureUrl.value_or(QString()) == episode.streamUrl) {
            return item.iTunesSeason.value_or(1);
        }
    }
    return 1;
}

QString copyrightNotice(const Episode& episode, const RSSFeed& feed)
{
    const QString notice = feed.copyright.value_or(QString());
    if (notice.isEmpty()) {
        return episode.author;
    }
    // The sign is added only when the notice has none anywhere, e.g. "All rights reserved" becomes
    // "© All rights reserved".
    return notice.contains(u'©') ? notice : QStringLiteral("© ") + notice;
}

} // namespace

SingleEpisodeTableViewCell::SingleEpisodeTableViewCell(const QString& reuseIdentifier, QWidget* parent)
    : TableViewCell(reuseIdentifier, parent)
    , trackNameLabel(new Label)
    , artistNameLabel(new MarkupLabel)
    , date(new Label)
    , copyright(new Label)
{
    // artistNameLabel is a MarkupLabel, not in this list of Labels, so its line count is not set
    // here.
    for (Label* label : {trackNameLabel, date, copyright}) {
        label->setNumberOfLines(0);
    }
    trackNameLabel->setTextColor(Colors::label());
    artistNameLabel->setTextColor(Colors::secondaryLabel());
    date->setTextColor(Colors::secondaryLabel());
    copyright->setTextColor(Colors::secondaryLabel());
    trackNameLabel->setFont(Fonts::preferred(TextStyle::Body));
    artistNameLabel->setFont(Fonts::preferred(TextStyle::Body));
    date->setFont(Fonts::preferred(TextStyle::Caption1));
    copyright->setFont(Fonts::preferred(TextStyle::Caption1));

    auto* layout = new QVBoxLayout(contentView());
    layout->setContentsMargins(18, 14, 18, 14);
    // Spacing 0, so the only gaps between labels are the explicit 10 and 20 point spacings.
    layout->setSpacing(0);
    layout->addWidget(date);
    layout->addSpacing(10);
    layout->addWidget(trackNameLabel);
    layout->addSpacing(20);
    layout->addWidget(artistNameLabel);
    layout->addSpacing(20);
    layout->addWidget(copyright);
}

void SingleEpisodeTableViewCell::configure(const Episode& episode, const RSSFeed& feed)
{
    // The season goes on a second line of the date label, which can wrap because its line count is
    // 0.
    const QString dateLine = dateAndDuration(episode) + u'\n' + Localization::tr("Season") + u' '
        + QString::number(season(episode, feed));
    fill(episode, dateLine, copyrightNotice(episode, feed));
}

void SingleEpisodeTableViewCell::configure(const Episode& episode)
{
    fill(episode, dateAndDuration(episode), episode.author);
}

void SingleEpisodeTableViewCell::fill(const Episode& episode, const QString& dateLine, const QString& copyrightLine)
{
    date->setText(dateLine);
    trackNameLabel->setText(episode.title);
    // Each configure restyles the notes, so a reused cell keeps nothing from the previous episode.
    artistNameLabel->setStyledText(showNotes(episode.descriptionLabel));
    copyright->setText(copyrightLine);
}

StyledText SingleEpisodeTableViewCell::showNotes(const QString& descriptionLabel)
{
    // Each attribute set carries one thing: links get only the tint colour, and the whole text
    // only the body font.
    return ShowNotes::styledText(descriptionLabel, TextAttributes{GlobalStruct::baseTint, std::nullopt},
                                 TextAttributes{std::nullopt, Fonts::preferred(TextStyle::Body)});
}
