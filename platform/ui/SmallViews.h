#pragma once
// The small standard controls: a progress bar, an on/off switch and a spinning activity
// indicator.
#include "platform/ui/View.h"

#include <QTimer>

// A bar filled to a fraction (bar style: a thin rounded line).
class ProgressBar : public View {
    Q_OBJECT
public:
    explicit ProgressBar(QWidget* parent = nullptr);

    double progress() const { return m_progress; }
    // Clamped to 0..1; a value that is not a number counts as 0. Animated, the bar grows or
    // shrinks there over a moment while progress() reads the new value at once.
    void setProgress(double progress, bool animated = false);
    // The progress the bar shows now.
    double presentationProgress() const { return m_shownProgress; }
    void setTrackTintColor(const Color& color);
    void setProgressTintColor(const Color& color);

protected:
    void paintContent(QPainter& painter, const QRectF& bounds) override;

private:
    double m_progress = 0.0;
    double m_shownProgress = 0.0;
    Color m_trackTint;
    std::optional<Color> m_progressTint;
};

// An on/off switch; a click toggles it and reports the new state.
class Switch : public View {
    Q_OBJECT
public:
    explicit Switch(QWidget* parent = nullptr);

    bool isOn() const { return m_on; }
    void setOn(bool on); // reports nothing
    void setOnTintColor(const Color& color);
    QSize sizeHint() const override { return {51, 31}; }

signals:
    void valueChanged(bool on);

protected:
    void paintContent(QPainter& painter, const QRectF& bounds) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_on = false;
    std::optional<Color> m_onTint;
};

// A spinner; hidden while stopped unless told otherwise.
class ActivityIndicator : public View {
    Q_OBJECT
public:
    enum class Style { Medium, Large };
    explicit ActivityIndicator(Style style = Style::Medium, QWidget* parent = nullptr);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_timer.isActive(); }
    bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    void setHidesWhenStopped(bool hides);
    void setColor(const Color& color);
    QSize sizeHint() const override;

protected:
    void paintContent(QPainter& painter, const QRectF& bounds) override;

private:
    Style m_style;
    bool m_hidesWhenStopped = true;
    int m_step = 0;
    std::optional<Color> m_color;
    QTimer m_timer;
};
