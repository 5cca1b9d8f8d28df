#pragma once
// The view layer of the screen kit: every widget has a frame in points (floating point,
// relative to its parent), an alpha, and a transform that the widget paints itself.
// The free functions in `Views` work on any QWidget; `View` is the base of the kit's own
// widgets and adds the layer look (background, corner radius, border, clipping), a tint
// colour inherited from its parents, a hit test that may reach past the painted frame,
// and pointer hover.
//
// Setting a frame, centre, alpha or transform inside Animation::animate() records the
// change and animates it; outside, it applies at once. Reading gives the value last set
// (the model value), also while an animation is still on its way there.
#include "platform/foundation/Color.h"

#include <QMetaType>
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QTransform>
#include <QWidget>
#include <optional>

// A 2-D transform as the screens use it: scale and rotation about the view's centre,
// then a translation. Scale and rotation are painted over the widget and everything
// inside it; the translation moves the widget. Hit areas stay untransformed.
struct Transform {
    double scaleX = 1.0;
    double scaleY = 1.0;
    double rotation = 0.0; // radians, clockwise on screen
    double translateX = 0.0;
    double translateY = 0.0;

    static Transform identity() { return {}; }
    static Transform scale(double sx, double sy) { return {sx, sy, 0.0, 0.0, 0.0}; }
    static Transform rotationBy(double radians) { return {1.0, 1.0, radians, 0.0, 0.0}; }
    static Transform translation(double tx, double ty) { return {1.0, 1.0, 0.0, tx, ty}; }

    bool isIdentity() const { return *this == Transform{}; }
    bool operator==(const Transform& other) const = default;

    // The transform between a (t = 0) and b (t = 1), component by component.
    static Transform interpolate(const Transform& a, const Transform& b, double t);
    // The painted part (scale and rotation) about a centre point; the translation moves the
    // frame instead.
    QTransform paintedAbout(const QPointF& centre) const;
};
Q_DECLARE_METATYPE(Transform)

namespace Views {

QRectF frame(const QWidget* widget);
void setFrame(QWidget* widget, const QRectF& frame);
QRectF bounds(const QWidget* widget); // (0, 0, width, height)
QPointF center(const QWidget* widget);
void setCenter(QWidget* widget, const QPointF& center);

// Alpha 0 to 1. Below 0.01 the widget (and everything inside it) takes no mouse input,
// so clicks reach what lies behind it, as on the platform.
double alpha(const QWidget* widget);
void setAlpha(QWidget* widget, double alpha);
// The alpha currently shown (differs from alpha() while an animation runs).
double presentationAlpha(const QWidget* widget);

Transform transform(const QWidget* widget);
void setTransform(QWidget* widget, const Transform& transform);
Transform presentationTransform(const QWidget* widget);
// For a view that another view paints as part of its own picture: the kit keeps and animates
// the view's transform as usual but does not draw it; every change of the transform shown
// asks the view for a paint, from which its owner learns of it.
void setTransformPaintedByOwner(QWidget* widget);

// How far the widget reaches beyond its frame on every side (for hit areas larger than
// what the widget paints). The frame stays what the screens set.
double touchOutset(const QWidget* widget);

// For an area whose content has just moved under a resting pointer (a list scrolled by the
// wheel): hover goes to what now lies under the pointer, as if the pointer had moved there,
// once the event loop is free. Nothing happens while the pointer is elsewhere, a button is
// held or a popup other than the area's own window is open.
void contentMovedUnderPointer(QWidget* area);

// For a popup opened from a window, once it has closed: the views of the window that show hover
// but no longer lie under the pointer lose it.
void popupClosed(QWidget* window);

} // namespace Views

class View : public QWidget {
    Q_OBJECT
public:
    explicit View(QWidget* parent = nullptr);

    QRectF frame() const { return Views::frame(this); }
    void setFrame(const QRectF& frame) { Views::setFrame(this, frame); }
    QRectF bounds() const { return Views::bounds(this); }
    QPointF center() const { return Views::center(this); }
    void setCenter(const QPointF& center) { Views::setCenter(this, center); }
    double alpha() const { return Views::alpha(this); }
    void setAlpha(double alpha) { Views::setAlpha(this, alpha); }
    Transform transform() const { return Views::transform(this); }
    void setTransform(const Transform& transform) { Views::setTransform(this, transform); }

    // Layer look.
    std::optional<Color> backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(std::optional<Color> color);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    double borderWidth() const { return m_borderWidth; }
    Color borderColor() const { return m_borderColor; }
    void setBorder(double width, const Color& color);
    void setBorderColor(const Color& color);
    // Which corners the radius rounds (the others stay square).
    enum Corner { TopCorners = 1, BottomCorners = 2, AllCorners = 3 };
    void setMaskedCorners(int corners);
    bool masksToBounds() const { return m_masksToBounds; }
    void setMasksToBounds(bool masks);

    // The layer shadow: drawn by the parent View under this view, as a soft copy of its
    // rounded background (a view without a background casts none).
    struct Shadow {
        QColor color = Qt::black;
        double opacity = 0.0;
        QPointF offset;
        double radius = 3.0;
    };
    Shadow shadow() const { return m_shadow; }
    void setShadow(const Shadow& shadow);

    // The tint: the nearest explicit tint of this view or a parent View, else the default.
    Color tintColor() const;
    void setTintColor(std::optional<Color> tint);
    static void setDefaultTintColor(const Color& tint);

    // Pointer hover with the default highlight.
    void setPointerInteraction(bool enabled);
    bool isHovered() const { return m_hovered; }

    // Hit test in bounds coordinates; overriding it (with a touch outset) widens the hit area.
    virtual bool pointInside(const QPointF& point) const;
    void setTouchOutset(double outset);

    // Lays the children out now (a hidden widget gets its resize event only when shown).
    void layoutIfNeeded() { layoutSubviews(); }

    // A self-sizing view's height for a width (default: its size hint's height).
    virtual double heightForWidthF(double width) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

    // Draws the view's own content into its bounds (the painter already carries the
    // outset and the clip of masksToBounds).
    virtual void paintContent(QPainter& painter, const QRectF& bounds);
    // Lays out the children after a size change.
    virtual void layoutSubviews() {}
    // Called when the appearance (light/dark) or the inherited tint changes.
    virtual void appearanceChanged() {}

private:
    void paintChildShadows(QPainter& painter, const QRegion& region);

    std::optional<Color> m_backgroundColor;
    double m_cornerRadius = 0.0;
    int m_maskedCorners = AllCorners;
    double m_borderWidth = 0.0;
    Color m_borderColor;
    bool m_masksToBounds = false;
    Shadow m_shadow;
    std::optional<Color> m_tintColor;
    bool m_hovered = false;
    bool m_pointerInteraction = false;
};
