#pragma once
// The header row of the podcast page. Its top 250 points are left free for the record and its
// sleeve, which the page builds into the cell; below them, one under the other: the title
// (with a marker in front when the podcast is explicit), the artist, the Subscribe and genre
// buttons side by side, the number of episodes and a thin divider. The page adds the targets
// of the two buttons.
#include "Model/Podcast.h"
#include "platform/ui/TableView.h"

class Button;
class Label;

class DiscCell : public TableViewCell {
    Q_OBJECT
public:
    explicit DiscCell(const QString& reuseIdentifier = {}, QWidget* parent = nullptr);

    Label* const titleLabel;
    Label* const descriptionLabel; // the artist
    Label* const episodes;         // "<count> episodes"
    Button* const subscribe;
    Button* const genre;
    View* const divider;

    // The podcast's texts and the Subscribe button's look for the subscription state.
    virtual void configure(const Podcast& podcast, bool subscribed);

    // The marker put before the title of an explicit podcast (U+1F174).
    static QString explicitMarker();

    double heightForWidthF(double width) const override;

protected:
    void layoutSubviews() override;

private:
    struct Frames;
    Frames framesForWidth(double width) const;
};
