// The region picker and the top charts of the Popular section.
#include "Player/ViewController.h"

#include "Model/GlobalStruct.h"
#include "Services/FetchContent.h"
#include "Services/SettingsKeys.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/AlertController.h"

#include <QLocale>
#include <QTimer>

namespace {

// One sheet entry: the title goes through Localization::tr for display, and the code becomes
// GlobalStruct::countryCode.
struct Region {
    const char* title;
    const char* code;
};

// The countries offered after "All" and "Local", in the order of the sheet.
constexpr Region countries[] = {
    {"Australia", "AU"},   {"Belgium", "BE"},     {"Brazil", "BR"},      {"Canada", "CA"},
    {"China", "CN"},       {"Denmark", "DK"},     {"France", "FR"},      {"Germany", "DE"},
    {"Ireland", "IE"},     {"Italy", "IT"},       {"Japan", "JP"},       {"Netherlands", "NL"},
    {"Norway", "NO"},      {"Poland", "PL"},      {"Russia", "RU"},      {"South Korea", "KR"},
    {"Spain", "ES"},       {"Sweden", "SE"},      {"Switzerland", "CH"}, {"United Kingdom", "GB"},
    {"United States", "US"},
};

AlertAction regionAction(const char* title, std::function<void()> handler)
{
    return AlertAction(Localization::tr(title), AlertAction::Style::Default, std::move(handler), Image(), Qt::AlignLeft);
}

} // namespace

void ViewController::changeRegion()
{
    // The current choice is not marked.
    auto* sheet = new AlertController(std::nullopt, std::nullopt, AlertController::Style::ActionSheet, this);
    // All stores an empty code, so the chart is requested with no country.
    sheet->addAction(regionAction("All", [this] { selectRegion(QString()); }));
    sheet->addAction(regionAction("Local", [this] { selectLocalRegion(); }));
    for (const Region& country : countries) {
        // The code is copied into each handler by value, so it outlives the loop.
        const QString code = QString::fromLatin1(country.code);
        sheet->addAction(regionAction(country.title, [this, code] { selectRegion(code); }));
    }
    presentSectionSheet(sheet);
}

void ViewController::selectRegion(const QString& code)
{
    GlobalStruct::countryCode = code;
    // Popular shows no rows until the new chart is in, whichever section is shown now.
    GlobalStruct::topPodcasts.clear();
    reloadListPanel();
    requestTopPodcasts();
    SettingsKeys::write(SettingsKeys::countryCode, code);
}

void ViewController::selectLocalRegion()
{
    // The code is taken from the system locale at the moment of choosing and stored like any
    // other.
    selectRegion(GlobalStruct::regionCode(QLocale()));
}

void ViewController::requestTopPodcasts()
{
    // Each request takes a new number, and only the newest may show its reply: after two quick
    // changes, a reply to request 1 that arrives after request 2 has started is dropped.
    const int request = ++m_chartRequest;
    FetchContent::shared().fetchTopPodcasts(
        QStringLiteral("26"), QStringLiteral("200"), GlobalStruct::countryCode,
        [screen = QPointer(this), request](const QList<PodcastPtr>& top) {
            // A closed screen also drops the reply, through the QPointer.
            if (screen && request == screen->m_chartRequest) {
                screen->showTopPodcasts(top);
            }
        });
}

void ViewController::showTopPodcasts(const QList<PodcastPtr>& podcasts)
{
    GlobalStruct::topPodcasts = podcasts;
    // The reload is deferred to the event loop, so it runs after the fetch callback has returned.
    QTimer::singleShot(0, this, [this] { reloadListPanel(); });
}
