#pragma once
// A text label: font, colour, alignment and a number of lines (0 = as many as needed);
// text that does not fit in its lines ends with an ellipsis on the last one. The text is
// centred vertically in the bounds, as on the platform.
#include "platform/ui/View.h"

#include <QFont>

class Label : public View {
    Q_OBJECT
public:
    explicit Label(QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    QFont font() const { return m_font; }
    void setFont(const QFont& font);
    Color textColor() const { return m_textColor; }
    void setTextColor(const Color& color);
    Qt::Alignment textAlignment() const { return m_alignment; }
    void setTextAlignment(Qt::Alignment alignment); // Qt::AlignLeft, AlignHCenter or AlignRight
    int numberOfLines() const { return m_numberOfLines; }
    void setNumberOfLines(int lines);

    // The lines drawn at a width, the last one elided when the text does not fit.
    QStringList visibleLines(double width) const;
    QSizeF sizeThatFits(double width) const;

    double heightForWidthF(double width) const override;
    bool hasHeightForWidth() const override { return m_numberOfLines != 1; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintContent(QPainter& painter, const QRectF& bounds) override;

private:
    QStringList layOutLines(double width) const;

    QString m_text;
    QFont m_font;
    Color m_textColor;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    int m_numberOfLines = 1;
    // The lines and the size of the last width asked for: painting, laying out and measuring
    // ask again and again, and a list's reload asks again of every row on screen.
    mutable double m_linesWidth = -1.0;
    mutable QStringList m_lines;
    mutable QSizeF m_linesSize;
};
