/*
 * Stacks the title above a caption-font, secondary-colour detail label in the content view, inset
 * 20 points at the sides and 11 at top and bottom, 2 points apart.
 */
#include "platform/ui/SubtitleCell.h"

#include "platform/ui/Colors.h"
#include "platform/ui/Fonts.h"

#include <QVBoxLayout>

SubtitleCell::SubtitleCell(const QString& reuseIdentifier, QWidget* parent)
    : TableViewCell(reuseIdentifier, parent)
    , m_text(new Label)
    , m_detail(new Label)
{
    m_detail->setFont(Fonts::preferred(TextStyle::Caption1));
    m_detail->setTextColor(Colors::secondaryLabel());
    auto* layout = new QVBoxLayout(contentView());
    layout->setContentsMargins(20, 11, 20, 11);
    layout->setSpacing(2);
    layout->addWidget(m_text);
    layout->addWidget(m_detail);
}
