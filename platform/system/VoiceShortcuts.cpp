/*
 * A phrase dialog for one activity type: viewDidLoad builds a heading, a hint, a text field and
 * Cancel and Done buttons, and viewDidLayoutSubviews stacks them from the top. done() and cancel()
 * only report to the delegate, which closes the dialog. The buttons, Return in the field and the
 * Escape key command all reach these two methods.
 */
#include "platform/system/VoiceShortcuts.h"

#include "platform/foundation/Localization.h"
#include "platform/ui/Button.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

#include <QLineEdit>

namespace {

constexpr double margin = 20.0;
constexpr double fieldHeight = 36.0;
constexpr double buttonWidth = 96.0;
constexpr double buttonHeight = 36.0;

Button* dialogButton(const QString& title, QWidget* parent)
{
    auto* button = new Button(parent);
    button->setTitle(title);
    button->setTitleColor(Colors::label());
    button->setBackgroundColor(Colors::grayInDark2());
    button->setCornerRadius(10);
    return button;
}

} // namespace

AddVoiceShortcutViewController::AddVoiceShortcutViewController(QString activityType, QString actionTitle, QObject* parent)
    : ViewControllerBase(parent)
    , m_activityType(std::move(activityType))
    , m_actionTitle(std::move(actionTitle))
{
    setTitle(Localization::tr("Add Phrase"));
}

void AddVoiceShortcutViewController::viewDidLoad()
{
    view()->setBackgroundColor(Colors::background());

    m_heading = new Label(view());
    m_heading->setFont(Fonts::preferred(TextStyle::Headline));
    m_heading->setNumberOfLines(0);
    m_heading->setText(Localization::tr("Phrase for \u201c%1\u201d").arg(m_actionTitle));

    m_hint = new Label(view());
    m_hint->setFont(Fonts::preferred(TextStyle::Footnote));
    m_hint->setTextColor(Colors::secondaryLabel());
    m_hint->setNumberOfLines(0);
    // %1 is the activity type, so the hint shows the command line that runs the activity.
    m_hint->setText(Localization::tr("This desktop has no voice assistant. The phrase is kept with the action, which "
                                     "a launcher or a keyboard shortcut runs as:\nvelloraph --activity %1")
                        .arg(m_activityType));

    m_phrase = new TextField(view());
    m_phrase->setPlaceholder(Localization::tr("Phrase"));
    m_phrase->setBackgroundColor(Colors::grayInDark2());
    m_phrase->setCornerRadius(8);
    m_phrase->editor()->setTextMargins(8, 0, 8, 0);

    m_cancel = dialogButton(Localization::tr("Cancel"), view());
    m_cancel->addAction([this] { cancel(); });
    m_done = dialogButton(Localization::tr("Done"), view());
    m_done->addAction([this] { done(); });
    // The field starts empty, so Done starts disabled; editingChanged enables it only while the
    // trimmed text is non-empty, so "  hi " enables it and "   " does not.
    m_done->setEnabled(false);
    connect(m_phrase, &TextField::editingChanged, this,
            [this](const QString& text) { m_done->setEnabled(!text.trimmed().isEmpty()); });
    connect(m_phrase, &TextField::returnPressed, this, [this] { done(); });
    m_phrase->becomeFirstResponder();
}

void AddVoiceShortcutViewController::viewDidLayoutSubviews()
{
    const double width = view()->bounds().width() - 2 * margin;
    double y = margin;
    // place() sets a full-width frame at the running y and moves y past it plus the gap, so the
    // call order below is the top-to-bottom order.
    const auto place = [&](QWidget* widget, double height, double gapAfter) {
        Views::setFrame(widget, QRectF(margin, y, width, height));
        y += height + gapAfter;
    };
    place(m_heading, m_heading->heightForWidthF(width), 8);
    place(m_hint, m_hint->heightForWidthF(width), 16);
    place(m_phrase, fieldHeight, 16);
    // With a 400-point-wide view the inner width is 360: Done sits at x 284, and Cancel one button
    // width plus 12 points further left, at x 176.
    m_done->setFrame(QRectF(margin + width - buttonWidth, y, buttonWidth, buttonHeight));
    m_cancel->setFrame(QRectF(margin + width - 2 * buttonWidth - 12, y, buttonWidth, buttonHeight));
}

void AddVoiceShortcutViewController::done()
{
    // Return reaches done() even while Done is disabled, and before viewDidLoad the field is null;
    // both cases yield a blank phrase and report nothing.
    const QString phrase = m_phrase ? m_phrase->text().trimmed() : QString();
    if (phrase.isEmpty()) {
        return;
    }
    if (delegate) {
        delegate->addVoiceShortcutDidFinish(this, VoiceShortcut{phrase, m_activityType});
    }
}

void AddVoiceShortcutViewController::cancel()
{
    if (delegate) {
        delegate->addVoiceShortcutDidCancel(this);
    }
}

QList<KeyCommand> AddVoiceShortcutViewController::keyCommands() const
{
    return {KeyCommand{QKeySequence(Qt::Key_Escape), Localization::tr("Cancel"),
                       [this] { const_cast<AddVoiceShortcutViewController*>(this)->cancel(); }}};
}
