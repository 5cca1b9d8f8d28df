#pragma once
// Steps for what moves on screen, on the screen's frames. Every ticker steps on the frames of
// one clock, so the steps of all tickers due on a frame run in the same turn of the event
// loop and their repaints reach the screen together, as one frame; and the clock's timer runs
// only while a ticker is active. A ticker may step on every frame or on every n-th one
// (the n-th frames are the same for all tickers of that n).
#include <functional>

class FrameTicker {
public:
    // `step` runs once per frame that falls due while the ticker is active.
    FrameTicker(int everyNthFrame, std::function<void()> step);
    ~FrameTicker();
    FrameTicker(const FrameTicker&) = delete;
    FrameTicker& operator=(const FrameTicker&) = delete;

    // Starts stepping from the next frame due; starting an active ticker changes nothing.
    void start();
    void stop();
    bool isActive() const { return m_active; }

    // The screen's frames per second: the primary screen's refresh rate, 60 when it gives none.
    static double framesPerSecond();

private:
    friend class FrameClock;
    int m_every;
    std::function<void()> m_step;
    bool m_active = false;
    long long m_nextFrame = 0;
};
