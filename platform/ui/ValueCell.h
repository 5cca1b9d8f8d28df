#pragma once
// A table row with a title at the left and a detail text at the right.
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

class ValueCell : public TableViewCell {
    Q_OBJECT
public:
    explicit ValueCell(const QString& reuseIdentifier = {}, QWidget* parent = nullptr);

    Label* textLabel() const { return m_text; }
    Label* detailTextLabel() const { return m_detail; }

private:
    Label* m_text;
    Label* m_detail;
};
