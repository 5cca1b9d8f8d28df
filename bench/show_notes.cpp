// How fast show notes become what the details row draws: the markup read into styled text,
// the web addresses found, and the HTML of our own written. Typical notes (paragraphs, links,
// entities) and markup built to make a careless reader go over the same text again and again
// (tags that never close, deeply nested links, a wall of addresses), each of a million
// characters. The hostile inputs should cost about what typical notes of their size cost.
// Each time is the best of five rounds; --quick makes one.
#include "BenchSupport.h"
#include "Cells/SingleEpisodeTableViewCell.h"

#include <QElapsedTimer>
#include <cstdio>
#include <functional>

namespace {

constexpr qsizetype targetSize = 1 << 20;

QString repeated(const QString& piece)
{
    QString text;
    text.reserve(targetSize + piece.size());
    while (text.size() < targetSize) {
        text += piece;
    }
    return text;
}

// Best time in milliseconds over the rounds.
double bestMilliseconds(const QString& markup, int rounds)
{
    double best = 1e12;
    qsizetype produced = 0;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        const StyledText text = SingleEpisodeTableViewCell::showNotes(markup);
        produced += text.html(Colors::secondaryLabel()).size();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    if (produced == 0) {
        std::printf("no output\n");
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = BenchSupport::quickForm(argc, argv) ? 1 : 5;
    BenchSupport::Application app(argc, argv);
    struct Input {
        const char* name;
        QString markup;
    };
    const Input inputs[] = {
        {"typical", repeated(QStringLiteral(
                        "<p>In this episode we talk about <a href=\"https://example.com/links?a=1&amp;b=2\">things</a>, "
                        "<b>ideas</b> &amp; the news of the week &mdash; see www.example.org/notes.</p>\n"))},
        {"unclosed_tags", repeated(QStringLiteral("<a x='>'"))},
        {"nested_links", repeated(QStringLiteral("<a href=\"https://example.com/\">x"))},
        {"address_wall", repeated(QStringLiteral("www.example.org/a) "))},
        {"open_quotes", repeated(QStringLiteral("<i title=\"x "))},
    };
    double typical = 0;
    double worst = 0;
    for (const Input& input : inputs) {
        const double ms = bestMilliseconds(input.markup, rounds);
        std::printf("%-14s %8.1f ms for %lld characters\n", input.name, ms, qlonglong(input.markup.size()));
        if (QByteArray(input.name) == "typical") {
            typical = ms;
        } else {
            worst = std::max(worst, ms);
        }
    }
    std::printf("figure: show_notes_typical_ms %.1f ms\n", typical);
    std::printf("figure: show_notes_hostile_worst_ms %.1f ms\n", worst);
    std::printf("figure: show_notes_hostile_to_typical %.2f x\n", worst / typical);
    return 0;
}
