#pragma once
// A button: an image (a symbol at a point size and weight, fixed-colour or template) and/or
// a title with font and colour, per state (normal, highlighted). It is highlighted while
// pressed with the pointer inside, and sends its actions on touch-up-inside: a release
// inside its hit area after a press inside it.
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

#include <QFont>
#include <functional>

class Button : public View {
    Q_OBJECT
public:
    enum class State { Normal, Highlighted };

    explicit Button(QWidget* parent = nullptr);

    Image image(State state = State::Normal) const;
    void setImage(const Image& image, State state = State::Normal);
    QString title(State state = State::Normal) const;
    void setTitle(const QString& title, State state = State::Normal);
    Color titleColor(State state = State::Normal) const;
    void setTitleColor(const Color& color, State state = State::Normal);
    QFont titleFont() const { return m_font; }
    void setTitleFont(const QFont& font);
    // Where the content sits: Qt::AlignLeft/AlignHCenter/AlignRight with AlignTop/AlignVCenter.
    Qt::Alignment contentAlignment() const { return m_contentAlignment; }
    void setContentAlignment(Qt::Alignment alignment);

    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);

    // A close control (the "xmark" or "Dismiss" of a screen): Escape in a sheet whose screen
    // shows one in its bar presses it, unless the screen has an Escape command of its own.
    bool isCloseControl() const { return m_closeControl; }
    void setCloseControl(bool closes) { m_closeControl = closes; }

    // A number the screens attach (the row of a cell's button).
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // Target–action on touch-up-inside; actions run in the order they were added.
    void addAction(std::function<void()> action);
    void removeAllActions() { m_actions.clear(); }
    // Runs the actions as a touch-up-inside would.
    void sendActions();

    QSize sizeHint() const override;

signals:
    void touchUpInside();

protected:
    void paintContent(QPainter& painter, const QRectF& bounds) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool insideHitArea(const QMouseEvent* event) const;

    Image m_images[2];
    QString m_titles[2];
    std::optional<Color> m_titleColors[2];
    QFont m_font;
    Qt::Alignment m_contentAlignment = Qt::AlignCenter;
    bool m_highlighted = false;
    bool m_tracking = false;
    bool m_closeControl = false;
    int m_tag = 0;
    std::vector<std::function<void()>> m_actions;
};
