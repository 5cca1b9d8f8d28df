/*
 * Renders styled text through a private QTextDocument and turns presses into taps on its
 * interactive ranges. The document's HTML is rebuilt from the styled text, the text colour and the
 * pressed range whenever any of them changes, so the pressed highlight comes from rebuilding
 * rather than from painting. layOutAt sets the layout width before measuring, painting or
 * hit-testing. A press records the range under the pointer, and the release reports it only when
 * the pointer is still over that same range.
 */
#include "platform/ui/MarkupLabel.h"

#include "platform/ui/Colors.h"
#include "platform/ui/Fonts.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>
#include <cmath>

namespace {

// The document never fetches anything: the HTML it is given names no resource, and a name
// that turned up all the same would find nothing.
class ClosedDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

} // namespace

MarkupLabel::MarkupLabel(QWidget* parent)
    : View(parent)
    , m_textColor(Colors::label())
    , m_document(std::make_unique<ClosedDocument>())
{
    // Zero margin keeps the text flush with the bounds, so the measured height matches what is
    // drawn from the top-left corner.
    m_document->setDocumentMargin(0);
    m_document->setDefaultFont(Fonts::preferred(TextStyle::Body));
    m_document->setUndoRedoEnabled(false);
    // Tracking delivers moves with no button held, which mouseMoveEvent needs to switch the cursor
    // over interactive ranges.
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

MarkupLabel::~MarkupLabel() = default;

void MarkupLabel::setStyledText(const StyledText& text)
{
    m_text = text;
    // A new text can have other ranges, so a kept index could name another element or lie past the
    // end.
    m_touched.reset();
    rebuildDocument();
}

void MarkupLabel::setTextColor(const Color& color)
{
    m_textColor = color;
    rebuildDocument();
}

void MarkupLabel::setFont(const QFont& font)
{
    // The default font goes straight into the document, so no rebuild from HTML is needed.
    m_document->setDefaultFont(font);
    updateGeometry();
    update();
}

void MarkupLabel::rebuildDocument()
{
    m_document->setHtml(m_text.html(m_textColor, m_touched));
    updateGeometry();
    update();
}

void MarkupLabel::appearanceChanged()
{
    rebuildDocument(); // the colours were resolved for the appearance before
}

void MarkupLabel::layOutAt(double width) const
{
    // Setting the text width lays the document out again, so it is set only when the width
    // changes; repeated measuring and painting at one width reuse the layout.
    if (m_document->textWidth() != width) {
        m_document->setTextWidth(width);
    }
}

double MarkupLabel::heightForWidthF(double width) const
{
    if (m_text.string().isEmpty()) {
        return 0.0;
    }
    layOutAt(width);
    // Rounding up keeps a fractional height from clipping the last line: 40.2 becomes 41.
    return std::ceil(m_document->size().height());
}

int MarkupLabel::heightForWidth(int width) const
{
    return int(heightForWidthF(width));
}

QSize MarkupLabel::sizeHint() const
{
    const double width = 320.0;
    return QSize(int(width), int(heightForWidthF(width)));
}

void MarkupLabel::paintContent(QPainter& painter, const QRectF& bounds)
{
    layOutAt(bounds.width());
    painter.save();
    painter.translate(bounds.topLeft());
    QAbstractTextDocumentLayout::PaintContext context;
    // Text whose HTML sets no colour takes the palette's Text colour.
    context.palette.setColor(QPalette::Text, m_textColor.resolved());
    m_document->documentLayout()->draw(&painter, context);
    painter.restore();
}

std::optional<int> MarkupLabel::interactiveRangeAt(const QPointF& point) const
{
    layOutAt(width());
    const std::optional<int> range = StyledText::rangeForAnchor(m_document->documentLayout()->anchorAt(point));
    // Anchors that map to no index, to an index outside the ranges, or to a range that is not
    // interactive count as no hit.
    if (!range || *range < 0 || *range >= m_text.ranges().size() || !m_text.ranges()[*range].isInteractive()) {
        return std::nullopt;
    }
    return range;
}

void MarkupLabel::mousePressEvent(QMouseEvent* event)
{
    // Only the left button can touch an element; other buttons clear the touch and pass the event
    // on through ignore.
    m_touched = event->button() == Qt::LeftButton ? interactiveRangeAt(event->position()) : std::nullopt;
    if (!m_touched) {
        event->ignore();
        return;
    }
    rebuildDocument();
}

void MarkupLabel::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        setCursor(interactiveRangeAt(event->position()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    event->ignore();
}

void MarkupLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // The touch is copied before it is reset, because the comparison and the handler below still
    // need it.
    const std::optional<int> touched = m_touched;
    if (!touched) {
        event->ignore();
        return;
    }
    m_touched.reset();
    rebuildDocument();
    // The tap fires only when the release lands on the pressed range; releasing elsewhere just
    // clears the highlight.
    if (event->button() == Qt::LeftButton && interactiveRangeAt(event->position()) == touched && m_onTap) {
        m_onTap(m_text.ranges()[*touched].element);
    }
}
