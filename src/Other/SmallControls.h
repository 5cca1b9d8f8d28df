#pragma once
// Small controls the screens share.
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

#include <QMarginsF>
#include <QObject>
#include <functional>

// A button that also takes clicks up to `margin` points outside its frame: the hit area is
// the bounds grown by the margin on every side, left and top edges included, right and
// bottom edges not. The widget reaches past the frame it paints so real clicks get there.
class ExpandedTouchAreaButton : public Button {
    Q_OBJECT
public:
    explicit ExpandedTouchAreaButton(QWidget* parent = nullptr);

    double margin = 8;

    bool pointInside(const QPointF& point) const override;
};

// A text field whose text, placeholder and editing rectangles are the bounds inset by
// `padding` (left 6, right 46), leaving room for a button at the right.
class UITextFieldPadding : public TextField {
    Q_OBJECT
public:
    explicit UITextFieldPadding(QWidget* parent = nullptr);

    QMarginsF padding{6, 0, 46, 0};

    QRectF textRect(const QRectF& bounds) const override;
    QRectF placeholderRect(const QRectF& bounds) const override;
    QRectF editingRect(const QRectF& bounds) const override;
};

// A refresh control kept by the main screen; it has no behaviour of its own.
class DismissRefreshControl : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
};

// The "xmark" button that closes a modal screen: 30 points square, drawn in the label colour
// at half strength whatever its tint, named "Close" for assistive technology.
Button* makeCloseButton(std::function<void()> action);

// A button that runs a stored action on touch-up-inside, so a screen needs no target of its
// own. Made with no frame (zero size until laid out) and no action; the first call of
// onTouchUpInside registers the button's own target, later ones replace the action.
class Button1 : public Button {
    Q_OBJECT
public:
    explicit Button1(QWidget* parent = nullptr);
    explicit Button1(const QRectF& frame, QWidget* parent = nullptr);

    // Run by actionOnTouchUpInside, with the button. Writing it directly registers nothing:
    // only onTouchUpInside makes touches reach it.
    std::function<void(Button1*)> actionOnTouch;

    void onTouchUpInside(std::function<void(Button1*)> action);
    void actionOnTouchUpInside();

private:
    bool m_registered = false;
};
