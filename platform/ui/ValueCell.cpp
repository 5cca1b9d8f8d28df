/*
 * Lays out a row's content view with a stretching title on the left and a secondary-coloured,
 * right-aligned detail text on the right, inside 20-by-11-point margins.
 */
#include "platform/ui/ValueCell.h"

#include "platform/ui/Colors.h"

#include <QHBoxLayout>

ValueCell::ValueCell(const QString& reuseIdentifier, QWidget* parent)
    : TableViewCell(reuseIdentifier, parent)
    , m_text(new Label)
    , m_detail(new Label)
{
    m_detail->setTextColor(Colors::secondaryLabel());
    m_detail->setTextAlignment(Qt::AlignRight);
    auto* layout = new QHBoxLayout(contentView());
    layout->setContentsMargins(20, 11, 20, 11);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_detail);
}
