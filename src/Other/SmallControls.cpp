#include "Other/SmallControls.h"

#include <cmath>

ExpandedTouchAreaButton::ExpandedTouchAreaButton(QWidget* parent)
    : Button(parent)
{
    // One point more than the margin, so a click anywhere in the grown area reaches the
    // widget even after rounding; pointInside() then decides exactly.
    setTouchOutset(std::ceil(margin) + 1.0);
}

bool ExpandedTouchAreaButton::pointInside(const QPointF& point) const
{
    const QRectF grown = bounds().adjusted(-margin, -margin, margin, margin);
    return point.x() >= grown.left() && point.y() >= grown.top() && point.x() < grown.right() &&
           point.y() < grown.bottom();
}

UITextFieldPadding::UITextFieldPadding(QWidget* parent)
    : TextField(parent)
{
}

QRectF UITextFieldPadding::textRect(const QRectF& bounds) const
{
    return bounds.marginsRemoved(padding);
}

QRectF UITextFieldPadding::placeholderRect(const QRectF& bounds) const
{
    return bounds.marginsRemoved(padding);
}

QRectF UITextFieldPadding::editingRect(const QRectF& bounds) const
{
    return bounds.marginsRemoved(padding);
}
