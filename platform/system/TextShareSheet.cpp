/*
 * Builds an action sheet for one text: Copy puts it on the system clipboard, Open hands it as a
 * URL to the browser and prints a console line when that fails, and Dismiss, a cancel entry with
 * no handler, closes the sheet.
 */
#include "platform/system/TextShareSheet.h"

#include "platform/foundation/Console.h"
#include "platform/foundation/Localization.h"
#include "platform/system/Browser.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

Image symbol(const char* name)
{
    // Each entry symbol is a system symbol at size 17, regular weight.
    return Image::systemSymbol(QString::fromLatin1(name), {17, SymbolWeight::Regular});
}

} // namespace

TextShareSheet::TextShareSheet(QString text, QObject* parent)
    : AlertController(std::nullopt, std::nullopt, Style::ActionSheet, parent)
    , m_text(std::move(text))
{
    addAction(AlertAction(Localization::tr("Copy"), AlertAction::Style::Default,
                          [this] { QGuiApplication::clipboard()->setText(m_text); }, symbol("doc"), Qt::AlignLeft));
    addAction(AlertAction(
        Localization::tr("Open"), AlertAction::Style::Default,
        [this] {
            if (!Browser::open(QUrl(m_text))) {
                Console::print(QStringLiteral("Cannot open ") + m_text);
            }
        },
        symbol("square.and.arrow.up"), Qt::AlignLeft));
    addAction(AlertAction(Localization::tr("Dismiss"), AlertAction::Style::Cancel, {}));
}
