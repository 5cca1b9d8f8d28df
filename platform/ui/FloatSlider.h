#pragma once
// A horizontal slider of a double value clamped to [minimum, maximum]. Dragging the thumb
// (or pressing on the track, which moves the thumb there) reports the value continuously,
// or once on release when not continuous. Thumb images for the normal and highlighted
// (dragging) state, minimum/maximum track images and tint colours.
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

class FloatSlider : public View {
    Q_OBJECT
public:
    explicit FloatSlider(QWidget* parent = nullptr);

    double value() const { return m_value; }
    // Clamped (NaN: the minimum); reports nothing. Animated, the thumb moves there over a
    // moment while value() reads the new value at once.
    void setValue(double value, bool animated = false);
    // The value the thumb shows now.
    double presentationValue() const { return m_shownValue; }
    double minimumValue() const { return m_minimum; }
    void setMinimumValue(double minimum);
    double maximumValue() const { return m_maximum; }
    void setMaximumValue(double maximum);
    bool isContinuous() const { return m_continuous; }
    void setContinuous(bool continuous) { m_continuous = continuous; }
    bool isTracking() const { return m_tracking; }

    Image thumbImage(bool highlighted = false) const { return m_thumb[highlighted ? 1 : 0]; }
    void setThumbImage(const Image& image, bool highlighted = false);
    Image minimumTrackImage(bool highlighted = false) const { return m_minimumTrack[highlighted ? 1 : 0]; }
    void setMinimumTrackImage(const Image& image, bool highlighted = false);
    Image maximumTrackImage() const { return m_maximumTrack; }
    void setMaximumTrackImage(const Image& image);
    std::optional<Color> minimumTrackTintColor() const { return m_minimumTrackTint; }
    void setMinimumTrackTintColor(const Color& color);

    // The thumb's rectangle for the current value.
    QRectF thumbRect() const;
    // The value under an x position in bounds coordinates.
    double valueAt(double x) const;

signals:
    void valueChanged(double value);

protected:
    void paintContent(QPainter& painter, const QRectF& bounds) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void updateThumbSpan(const QRectF& before);
    QSizeF thumbSize() const;
    void track(double x);

    double clamped(double value) const;

    double m_value = 0.0;
    double m_shownValue = 0.0;
    double m_minimum = 0.0;
    double m_maximum = 1.0;
    bool m_continuous = true;
    bool m_tracking = false;
    double m_grabOffset = 0.0;
    Image m_thumb[2];
    Image m_minimumTrack[2];
    Image m_maximumTrack;
    std::optional<Color> m_minimumTrackTint;
};
