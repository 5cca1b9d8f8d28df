#pragma once
// The one row of the episode details screen: from top to bottom the date line (publication
// date and length, and the season when the podcast's feed is at hand), the title, the show
// notes as styled text whose links can be tapped, and the copyright line.
#include "Model/Episode.h"
#include "platform/net/FeedParser.h"
#include "platform/ui/Label.h"
#include "platform/ui/MarkupLabel.h"
#include "platform/ui/TableView.h"

class SingleEpisodeTableViewCell : public TableViewCell {
    Q_OBJECT
public:
    explicit SingleEpisodeTableViewCell(const QString& reuseIdentifier = {}, QWidget* parent = nullptr);

    Label* const trackNameLabel;
    MarkupLabel* const artistNameLabel; // the show notes
    Label* const date;
    Label* const copyright;

    // With the podcast's feed: the season in the date line and the feed's copyright notice.
    void configure(const Episode& episode, const RSSFeed& feed);
    // Without it: no season, and the episode's author in the copyright line.
    void configure(const Episode& episode);

    // The show notes as the row shows them (see ShowNotes): links in the tint, the text in
    // the body font.
    static StyledText showNotes(const QString& descriptionLabel);

private:
    void fill(const Episode& episode, const QString& dateLine, const QString& copyrightLine);
};
