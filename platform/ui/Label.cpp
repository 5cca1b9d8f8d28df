/*
 * Lays out and paints text as a stack of lines: layOutLines wraps or elides the text for a width,
 * visibleLines caches those lines and their bounding size per width, and the sizing and painting
 * methods read that cache. Setters that change the layout set the cached width to -1 so the next
 * call lays out again, while colour and alignment only repaint.
 */
#include "platform/ui/Label.h"

#include "platform/ui/Colors.h"
#include "platform/ui/Fonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <utility>

Label::Label(QWidget* parent)
    : View(parent)
    , m_font(Fonts::preferred(TextStyle::Body))
    , m_textColor(Colors::label())
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void Label::setText(const QString& text)
{
    if (text == m_text) {
        return;
    }
    m_text = text;
    m_linesWidth = -1.0;
    updateGeometry();
    update();
}

void Label::setFont(const QFont& font)
{
    m_font = font;
    m_linesWidth = -1.0;
    updateGeometry();
    update();
}

void Label::setTextColor(const Color& color)
{
    m_textColor = color;
    update();
}

void Label::setTextAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void Label::setNumberOfLines(int lines)
{
    // Negative counts become 0, which layOutLines treats as no line limit.
    m_numberOfLines = std::max(0, lines);
    m_linesWidth = -1.0;
    updateGeometry();
    update();
}

QStringList Label::visibleLines(double width) const
{
    if (width != m_linesWidth) {
        m_lines = layOutLines(width);
        m_linesWidth = width;
        const QFontMetricsF metrics(m_font);
        double widest = 0.0;
        for (const QString& line : std::as_const(m_lines)) {
            widest = std::max(widest, metrics.horizontalAdvance(line));
        }
        // The size is the widest line by the line spacing times the count, each rounded up: 3
        // lines at a spacing of 17.5 give a height of 53.
        m_linesSize = QSizeF(std::ceil(widest), std::ceil(metrics.lineSpacing() * double(m_lines.size())));
    }
    return m_lines;
}

QStringList Label::layOutLines(double width) const
{
    QStringList lines;
    if (m_text.isEmpty()) {
        return lines;
    }
    const QFontMetricsF metrics(m_font);
    // A single line joins paragraphs with spaces and elides the end.
    if (m_numberOfLines == 1) {
        QString single = m_text;
        single.replace(QLatin1Char('\n'), QLatin1Char(' '));
        lines.append(metrics.elidedText(single, Qt::ElideRight, width));
        return lines;
    }
    const QStringList paragraphs = m_text.split(QLatin1Char('\n'));
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        const QString& paragraph = paragraphs[p];
        QTextLayout layout(paragraph, m_font);
        QTextOption option;
        // Long words break anywhere when they do not fit the width.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // With a limit of 2, the first line wraps normally and the second holds everything
            // from its own start onward.
            if (m_numberOfLines > 0 && lines.size() == m_numberOfLines - 1) {
                // The last allowed line takes the rest of the text, elided when it is too long.
                QString rest = paragraph.mid(line.textStart());
                for (qsizetype q = p + 1; q < paragraphs.size(); ++q) {
                    rest += QLatin1Char(' ') + paragraphs[q];
                }
                const bool more = p + 1 < paragraphs.size();
                QString shown = metrics.elidedText(rest, Qt::ElideRight, width);
                // When later paragraphs exist but the joined rest fits without an ellipsis, the
                // line shows this paragraph's rest with an ellipsis appended, elided again to the
                // width.
                if (more && !shown.endsWith(QChar(0x2026))) {
                    shown = metrics.elidedText(paragraph.mid(line.textStart()) + QChar(0x2026), Qt::ElideRight, width);
                }
                lines.append(shown);
                layout.endLayout();
                return lines;
            }
            // Spaces left at a wrap point are trimmed.
            lines.append(paragraph.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
    }
    return lines;
}

QSizeF Label::sizeThatFits(double width) const
{
    // The call fills m_linesSize as a side effect; the lines themselves are not used here.
    visibleLines(width);
    return m_linesSize;
}

double Label::heightForWidthF(double width) const
{
    return sizeThatFits(width).height();
}

int Label::heightForWidth(int width) const
{
    return int(std::ceil(heightForWidthF(width)));
}

QSize Label::sizeHint() const
{
    // The hint is the whole text on one line, newlines as spaces, one line tall, whatever the line
    // limit.
    const QFontMetricsF metrics(m_font);
    QString longest = m_text;
    longest.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const double width = std::ceil(metrics.horizontalAdvance(longest));
    return QSize(int(width), int(std::ceil(metrics.lineSpacing())));
}

void Label::paintContent(QPainter& painter, const QRectF& bounds)
{
    const QStringList lines = visibleLines(bounds.width());
    if (lines.isEmpty()) {
        return;
    }
    const QFontMetricsF metrics(m_font);
    const double lineHeight = metrics.lineSpacing();
    // The block of lines is centred vertically: two 20-point lines in 60-point bounds start 10
    // points down.
    double y = bounds.top() + (bounds.height() - lineHeight * double(lines.size())) / 2.0;
    painter.setFont(m_font);
    painter.setPen(m_textColor.resolved());
    for (const QString& line : lines) {
        const QRectF row(bounds.left(), y, bounds.width(), lineHeight);
        painter.drawText(row, int(m_alignment | Qt::AlignVCenter) | Qt::TextSingleLine, line);
        y += lineHeight;
    }
}
