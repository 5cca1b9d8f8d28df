/*
 * Wraps a frameless QLineEdit in a View and places it in one of three rectangles taken from the
 * bounds, chosen by the editing flag and by whether the text is empty, then shifted right by the
 * text offset. The editing flag flips either on focus events caught by the event filter or
 * directly in becomeFirstResponder and resignFirstResponder; each flip lays out again and emits
 * began or ended. Text, placeholder, font and layout changes all end in fitFont, which shrinks the
 * editor's font while a too-wide placeholder is showing.
 */
#include "platform/ui/TextField.h"

#include "platform/ui/Colors.h"
#include "platform/ui/Fonts.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLineEdit>
#include <cmath>

namespace {

// The editor's own margin on each side of its text.
constexpr double kEditorMargin = 2.0;

} // namespace

TextField::TextField(QWidget* parent)
    : View(parent)
    , m_editor(new QLineEdit(this))
    , m_font(Fonts::preferred(TextStyle::Body))
{
    m_editor->setFrame(false);
    m_editor->setFont(m_font);
    m_editor->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_editor->installEventFilter(this);
    // textEdited fires only for user edits, so setText does not emit editingChanged.
    connect(m_editor, &QLineEdit::textEdited, this, &TextField::editingChanged);
    connect(m_editor, &QLineEdit::textChanged, this, &TextField::fitFont);
    connect(m_editor, &QLineEdit::returnPressed, this, &TextField::returnPressed);
    setFocusProxy(m_editor);
    appearanceChanged();
}

QString TextField::text() const
{
    return m_editor->text();
}

void TextField::setText(const QString& text)
{
    m_editor->setText(text);
    layoutSubviews();
}

QString TextField::placeholder() const
{
    return m_editor->placeholderText();
}

void TextField::setPlaceholder(const QString& placeholder)
{
    m_editor->setPlaceholderText(placeholder);
    fitFont();
}

void TextField::setFont(const QFont& font)
{
    m_font = font;
    fitFont();
}

void TextField::fitFont()
{
    QFont font = m_font;
    const QString placeholder = m_editor->placeholderText();
    // The room is the editor's width less both margins and one more point: a width of 100 leaves
    // 95.
    const double room = m_editor->width() - 2 * kEditorMargin - 1;
    const double needed = QFontMetricsF(font).horizontalAdvance(placeholder);
    if (m_editor->text().isEmpty() && needed > room && room > 0) {
        // The size is scaled by room over needed, floored, and kept at least 1: a 17-point size
        // whose placeholder needs 190 in a room of 95 becomes 8 pixels.
        font.setPixelSize(std::max(1, int(std::floor(Fonts::pointSize(font) * room / needed))));
    }
    if (m_editor->font() != font) {
        m_editor->setFont(font);
    }
}

void TextField::setTextColor(const Color& color)
{
    m_textColor = color;
    appearanceChanged();
}

void TextField::setPlaceholderColor(const Color& color)
{
    m_placeholderColor = color;
    appearanceChanged();
}

void TextField::setTextOffset(double dx)
{
    m_textOffset = dx;
    layoutSubviews();
}

bool TextField::becomeFirstResponder()
{
    m_editor->setFocus(Qt::OtherFocusReason);
    // The flag is set before focus arrives, so a later FocusIn finds it set and editingDidBegin is
    // not emitted twice.
    if (!m_editing) {
        // Without an active window focus arrives later (or never, off screen): begin now.
        m_editing = true;
        layoutSubviews();
        emit editingDidBegin();
    }
    return true;
}

void TextField::resignFirstResponder()
{
    m_editor->clearFocus();
    // The same guard keeps a FocusOut from emitting editingDidEnd a second time.
    if (m_editing) {
        m_editing = false;
        layoutSubviews();
        emit editingDidEnd();
    }
}

bool TextField::isFirstResponder() const
{
    return m_editing;
}

void TextField::layoutSubviews()
{
    const QRectF b = bounds();
    QRectF area = textRect(b);
    // Editing takes precedence over empty text; non-empty text outside editing keeps textRect.
    if (m_editing) {
        area = editingRect(b);
    } else if (m_editor->text().isEmpty()) {
        area = placeholderRect(b);
    }
    m_editor->setGeometry(area.translated(m_textOffset, 0).toRect());
    fitFont();
}

bool TextField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor) {
        if (event->type() == QEvent::FocusIn && !m_editing) {
            m_editing = true;
            layoutSubviews();
            emit editingDidBegin();
        } else if (event->type() == QEvent::FocusOut && m_editing) {
            m_editing = false;
            layoutSubviews();
            emit editingDidEnd();
        }
    }
    // Focus events are passed on and never consumed, so the editor still handles its own focus.
    return View::eventFilter(watched, event);
}

void TextField::appearanceChanged()
{
    QPalette palette = m_editor->palette();
    // A transparent base lets the View's own background show behind the editor.
    palette.setColor(QPalette::Base, Qt::transparent);
    // Unset colours fall back to the label colours and are resolved again on each appearance
    // change, so they follow light and dark.
    palette.setColor(QPalette::Text, (m_textColor ? *m_textColor : Colors::label()).resolved());
    palette.setColor(QPalette::PlaceholderText, (m_placeholderColor ? *m_placeholderColor : Colors::tertiaryLabel()).resolved());
    m_editor->setPalette(palette);
}
