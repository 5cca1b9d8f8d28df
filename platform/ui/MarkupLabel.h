#pragma once
// A label that draws styled text (see StyledText) over as many lines as it needs and reacts
// to touches on its interactive elements: an element is drawn with its highlighted
// attributes while pressed, and a click that starts and ends on it is reported to the tap
// handler with the element.
#include "platform/ui/StyledText.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>

class QTextDocument;

class MarkupLabel : public View {
    Q_OBJECT
public:
    explicit MarkupLabel(QWidget* parent = nullptr);
    ~MarkupLabel() override;

    const StyledText& styledText() const { return m_text; }
    void setStyledText(const StyledText& text);
    // The colour of text whose style sets none.
    void setTextColor(const Color& color);
    // The font of text whose style sets none.
    void setFont(const QFont& font);

    using TapHandler = std::function<void(const MarkupElement& element)>;
    void setOnTap(TapHandler handler) { m_onTap = std::move(handler); }

    // The index (in styledText().ranges()) of the interactive element drawn at a point of
    // the bounds, if any.
    std::optional<int> interactiveRangeAt(const QPointF& point) const;
    std::optional<int> touchedRange() const { return m_touched; }

    double heightForWidthF(double width) const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintContent(QPainter& painter, const QRectF& bounds) override;
    void appearanceChanged() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void rebuildDocument();
    void layOutAt(double width) const;

    StyledText m_text;
    Color m_textColor;
    std::unique_ptr<QTextDocument> m_document;
    std::optional<int> m_touched;
    TapHandler m_onTap;
};
