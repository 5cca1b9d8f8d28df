#include "platform/ui/FrameTicker.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <vector>

// Frame k of the clock falls at k frame intervals after the clock was made.
class FrameClock {
public:
    static FrameClock& shared()
    {
        static auto* clock = new FrameClock; // lives as long as the program, past its tickers
        return *clock;
    }

    void add(FrameTicker* ticker)
    {
        ticker->m_nextFrame = nextFrameOf(ticker->m_every, currentFrame());
        m_tickers.push_back(ticker);
        schedule();
    }

    void remove(FrameTicker* ticker)
    {
        std::erase(m_tickers, ticker);
        if (m_tickers.empty()) {
            m_timer.stop();
        }
    }

private:
    FrameClock()
        : m_interval(1.0 / FrameTicker::framesPerSecond())
    {
        m_since.start();
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }

    double elapsed() const { return double(m_since.nsecsElapsed()) / 1e9; }
    // The frame now; a timer that fires a little early still counts as on its frame.
    long long currentFrame() const { return (long long)std::floor(elapsed() / m_interval + 0.05); }

    // The first frame after `frame` that is a multiple of `every`.
    static long long nextFrameOf(int every, long long frame) { return (frame / every + 1) * every; }

    void tick()
    {
        const long long frame = currentFrame();
        // Steps may start and stop tickers, this one included: only those still active are stepped.
        const std::vector<FrameTicker*> due = m_tickers;
        for (FrameTicker* ticker : due) {
            if (std::find(m_tickers.begin(), m_tickers.end(), ticker) != m_tickers.end() && ticker->m_nextFrame <= frame) {
                ticker->m_nextFrame = nextFrameOf(ticker->m_every, frame);
                ticker->m_step();
            }
        }
        schedule();
    }

    void schedule()
    {
        if (m_tickers.empty()) {
            return;
        }
        long long next = m_tickers.front()->m_nextFrame;
        for (const FrameTicker* ticker : m_tickers) {
            next = std::min(next, ticker->m_nextFrame);
        }
        const double wait = double(next) * m_interval - elapsed();
        m_timer.start(std::max(0, int(std::ceil(wait * 1000.0))));
    }

    double m_interval;
    QElapsedTimer m_since;
    QTimer m_timer;
    std::vector<FrameTicker*> m_tickers;
};

FrameTicker::FrameTicker(int everyNthFrame, std::function<void()> step)
    : m_every(std::max(1, everyNthFrame))
    , m_step(std::move(step))
{
}

FrameTicker::~FrameTicker()
{
    stop();
}

void FrameTicker::start()
{
    if (!m_active) {
        m_active = true;
        FrameClock::shared().add(this);
    }
}

void FrameTicker::stop()
{
    if (m_active) {
        m_active = false;
        FrameClock::shared().remove(this);
    }
}

double FrameTicker::framesPerSecond()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double rate = screen ? screen->refreshRate() : 0.0;
    return rate >= 1.0 ? rate : 60.0;
}
