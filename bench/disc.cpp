// CPU use of the spinning record: a 600-point record with the bundled vinyl, label and sheen,
// shown in a window on the raster engine (offscreen platform), its label turning at 60 frames
// per second for 10 s with the parts lifted by a tenth (the playing look), then paused for
// 10 s at rest. CPU time is the process's own
// (CLOCK_PROCESS_CPUTIME_ID), given as percent of one core over the wall time measured;
// the turning figure is the lowest of three runs. --quick: one run of 2 s, and 2 s at rest.
#include "BenchSupport.h"
#include "Player/DiscStackView.h"
#include "platform/ui/Colors.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>
#include <numbers>
#include <vector>

namespace {

double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double wallSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void runFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Measurement {
    double cpuPercent;
    double framesPerSecond;
};

Measurement measure(const DiscStackView& disc, int milliseconds)
{
    const int frames = disc.paintedFrames();
    const double cpu = cpuSeconds();
    const double wall = wallSeconds();
    runFor(milliseconds);
    const double elapsed = wallSeconds() - wall;
    return {100.0 * (cpuSeconds() - cpu) / elapsed, double(disc.paintedFrames() - frames) / elapsed};
}

} // namespace

int main(int argc, char** argv)
{
    const bool quick = BenchSupport::quickForm(argc, argv);
    const int runs = quick ? 1 : 3;
    const int runMs = quick ? 2000 : 10000;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const double d = 600;

    QWidget window;
    window.resize(int(d) + 240, int(d) + 240);
    auto* disc = new DiscStackView(&window);
    disc->setFrame(QRectF(120, 80, d, d));
    disc->setCornerRadius(d / 2);
    disc->setBackgroundColor(Colors::systemBackground());
    disc->setRecordShadow({Qt::black, 0.18, QPointF(0, 40), 34});
    auto* vinyl = new ImageView(disc);
    vinyl->setFrame(QRectF(0, 0, d, d));
    vinyl->setBackgroundColor(Colors::black());
    vinyl->setCornerRadius(d / 2);
    vinyl->setImage(Image::named(QStringLiteral("disk")));
    auto* ring = new ImageView(disc);
    ring->setFrame(QRectF(0, 0, d, d));
    ring->setCornerRadius(d / 2);
    ring->setBorder(8, Colors::systemBackground());
    auto* label = new ImageView(disc);
    label->setFrame(QRectF(d / 3.425, d / 3.425, d / 2.4, d / 2.4));
    label->setCornerRadius(d / 4.8);
    label->setMasksToBounds(true);
    label->setContentMode(ContentMode::AspectFill);
    label->setBorder(16, Colors::black());
    label->setImage(Image::named(QStringLiteral("velloraph")));
    disc->setLayers(vinyl, ring, label);
    auto* sheenView = new View(&window); // over the record, as on the player screen
    sheenView->setFrame(disc->frame());
    disc->setSheenView(sheenView);
    const auto lift = [&](double scale) {
        for (QWidget* part : std::initializer_list<QWidget*>{vinyl, ring, label, sheenView}) {
            Views::setTransform(part, Transform::scale(scale, scale));
        }
    };
    lift(1.1);
    disc->setSheenColors({Colors::white().withAlphaComponent(0.2), Colors::white().withAlphaComponent(0.08)});
    disc->labelLayer().addAnimation(QStringLiteral("rotationanimationkey"),
                                    {QStringLiteral("transform.rotation"), 0.0, 2 * std::numbers::pi, 2.4,
                                     std::numeric_limits<double>::infinity()});
    window.show();
    runFor(500); // first paint: the pictures are prepared once

    // The machine is shared, so the least disturbed run is the figure.
    std::vector<double> turning;
    double fps = 0.0;
    for (int run = 0; run < runs; ++run) {
        const Measurement playing = measure(*disc, runMs);
        std::printf("turning, run %d: %.2f %% of one core at %.1f frames/s\n", run + 1, playing.cpuPercent,
                    playing.framesPerSecond);
        turning.push_back(playing.cpuPercent);
        fps = playing.framesPerSecond;
    }
    disc->labelLayer().pause();
    lift(1.0);
    runFor(100);
    const Measurement paused = measure(*disc, runMs);
    std::printf("paused: %.2f %% of one core, %.1f frames/s\n", paused.cpuPercent, paused.framesPerSecond);

    std::printf("figure: disc_cpu_turning %.2f %%\n", *std::min_element(turning.begin(), turning.end()));
    std::printf("figure: disc_fps_turning %.1f fps\n", fps);
    std::printf("figure: disc_cpu_paused %.2f %%\n", paused.cpuPercent);
    return 0;
}
