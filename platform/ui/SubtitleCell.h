#pragma once
// A table row with a title and, under it, a smaller detail text in the secondary colour; with
// an empty detail text it is a plain one-title row.
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

class SubtitleCell : public TableViewCell {
    Q_OBJECT
public:
    explicit SubtitleCell(const QString& reuseIdentifier = {}, QWidget* parent = nullptr);

    Label* textLabel() const { return m_text; }
    Label* detailTextLabel() const { return m_detail; }

private:
    Label* m_text;
    Label* m_detail;
};
