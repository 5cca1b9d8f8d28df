#pragma once
// A row of the podcast lists: square artwork at the top left, a title of any length and a
// subtitle of at most two lines. It shows a podcast (title and artist) or an episode (title
// and either its date or its description). The row is as high as its two labels.
#include "Model/Episode.h"
#include "Model/Podcast.h"
#include "platform/ui/TableView.h"

#include <optional>

class ImageView;
class Label;

class ShowCell : public TableViewCell {
    Q_OBJECT
public:
    explicit ShowCell(const QString& reuseIdentifier = {}, QWidget* parent = nullptr);

    Label* const titleLabel;
    Label* const descriptionLabel;
    ImageView* const podcastImageView;

    void configure(const Podcast& podcast);
    // Only a present true shows the date.
    void configure(const Episode& episode, std::optional<bool> showDate);

    double heightForWidthF(double width) const override;

protected:
    void layoutSubviews() override;

private:
    void loadArtwork(const std::optional<QString>& address);

    std::optional<QString> m_artworkAddress; // of the artwork shown, on its way, or failed
    bool m_artworkFailed = false; // its load brought no picture
};
