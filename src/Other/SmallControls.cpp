#include "Other/SmallControls.h"

#include "platform/foundation/Localization.h"
#include "platform/ui/Colors.h"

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

Button* makeCloseButton(std::function<void()> action)
{
    auto* button = new Button;
    button->setImage(Image::systemSymbol(QStringLiteral("xmark"), {22, SymbolWeight::Semibold})
                         .tinted(Colors::label().withAlphaComponent(0.5)));
    button->setFrame(QRectF(0, 0, 30, 30));
    button->addAction(std::move(action));
    button->setAccessibleName(Localization::tr("Close"));
    button->setCloseControl(true);
    return button;
}

Button1::Button1(QWidget* parent)
    : Button1(QRectF(), parent)
{
}

Button1::Button1(const QRectF& frame, QWidget* parent)
    : Button(parent)
{
    setFrame(frame);
}

void Button1::onTouchUpInside(std::function<void(Button1*)> action)
{
    // Registered once, by the first call, whatever was stored before: otherwise an action
    // written into the member first would keep the button from ever registering, and an empty
    // first action would have it register twice and run every action twice.
    if (!m_registered) {
        m_registered = true;
        addAction([this] { actionOnTouchUpInside(); });
    }
    actionOnTouch = std::move(action);
}

void Button1::actionOnTouchUpInside()
{
    // A copy, so an action that replaces itself while it runs finishes normally.
    if (const std::function<void(Button1*)> action = actionOnTouch) {
        action(this);
    }
}
