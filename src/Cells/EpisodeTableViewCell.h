#pragma once
// The row of one episode on the podcast page: the publication date, the title (two lines at
// most), the description as plain text (two lines at most), and a last line with the
// "Details" button, the running time and a status image: a check mark for a played episode,
// else a down arrow when its downloaded copy exists, else nothing. Every filling sets every
// text and the image, so a reused row keeps nothing of the episode it showed before.
#include "Model/Episode.h"
#include "platform/ui/TableView.h"

class Button;
class Label;

class EpisodeTableViewCell : public TableViewCell {
    Q_OBJECT
public:
    explicit EpisodeTableViewCell(const QString& reuseIdentifier = {}, QWidget* parent = nullptr);

    Label* const trackNameLabel;
    Label* const artistNameLabel; // the description
    Label* const date;
    Label* const runtime;
    Button* const details;
    Button* const tick; // the status image; it takes no clicks

    virtual void configure(const Episode& episode);

    // The date as the row writes it, "dd-MMM-yyyy" in the local time zone.
    static QString dateText(const Episode& episode);

    double heightForWidthF(double width) const override;

protected:
    void layoutSubviews() override;

private:
    struct Frames;
    Frames framesForWidth(double width) const;
};
