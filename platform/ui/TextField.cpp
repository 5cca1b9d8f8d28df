#include "platform/ui/TextField.h"

#include "platform/ui/Colors.h"
#include "platform/ui/Fonts.h"

#include <QEvent>
#include <QLineEdit>

TextField::TextField(QWidget* parent)
    : View(parent)
    , m_editor(new QLineEdit(this))
{
    m_editor->setFrame(false);
    m_editor->setFont(Fonts::preferred(TextStyle::Body));
    m_editor->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_editor->installEventFilter(this);
    connect(m_editor, &QLineEdit::textEdited, this, &TextField::editingChanged);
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
}

void TextField::setFont(const QFont& font)
{
    m_editor->setFont(font);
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
    if (m_editing) {
        area = editingRect(b);
    } else if (m_editor->text().isEmpty()) {
        area = placeholderRect(b);
    }
    m_editor->setGeometry(area.translated(m_textOffset, 0).toRect());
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
    return View::eventFilter(watched, event);
}

void TextField::appearanceChanged()
{
    QPalette palette = m_editor->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, (m_textColor ? *m_textColor : Colors::label()).resolved());
    palette.setColor(QPalette::PlaceholderText, (m_placeholderColor ? *m_placeholderColor : Colors::tertiaryLabel()).resolved());
    m_editor->setPalette(palette);
}
