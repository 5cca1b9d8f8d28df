#pragma once
// A one-line text field. The text, the placeholder and the editing area sit in rectangles
// that subclasses may change (textRect, placeholderRect, editingRect, each from the
// bounds); a placeholder too long for its rectangle is drawn in a font made smaller until it
// fits. Editing events: began, changed, ended, and return pressed.
#include "platform/ui/View.h"

#include <QFont>

class QLineEdit;

class TextField : public View {
    Q_OBJECT
public:
    explicit TextField(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QString placeholder() const;
    void setPlaceholder(const QString& placeholder);
    QFont font() const { return m_font; }
    void setFont(const QFont& font);
    void setTextColor(const Color& color);
    void setPlaceholderColor(const Color& color);
    // Moves the text and the placeholder `dx` points right of their rectangles (the frame
    // and the rectangles stay as they are).
    void setTextOffset(double dx);

    virtual QRectF textRect(const QRectF& bounds) const { return bounds; }
    virtual QRectF placeholderRect(const QRectF& bounds) const { return bounds; }
    virtual QRectF editingRect(const QRectF& bounds) const { return bounds; }

    bool becomeFirstResponder();
    void resignFirstResponder();
    bool isFirstResponder() const;
    bool isEditing() const { return m_editing; }

    // The editor inside (tests type into it).
    QLineEdit* editor() const { return m_editor; }

signals:
    void editingDidBegin();
    void editingChanged(const QString& text);
    void editingDidEnd();
    void returnPressed();

protected:
    void layoutSubviews() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void appearanceChanged() override;

private:
    void fitFont();

    QLineEdit* m_editor;
    QFont m_font;
    bool m_editing = false;
    std::optional<Color> m_textColor;
    std::optional<Color> m_placeholderColor;
    double m_textOffset = 0.0;
};
