#pragma once
// Pictures that change on every frame in one small area of a window, shown by the X server.
//
// Each picture is uploaded once into a pixmap the X server keeps; showing one is a single
// copy request inside a small child window of our own over the area. No Qt paint runs, the
// window's backing store is not touched and nothing waits for the server, so a frame costs
// the program a few dozen bytes on its connection. The pictures must be complete (they cover
// whatever lies under the area), and the area must not be covered by another widget: `show`
// refuses then, and the caller paints the area through Qt as usual.
//
// Once every picture of a cycle is uploaded, `run` shows them by itself on a thread of its
// own, which costs far less than a turn of the event loop per frame. Where the server has the
// Present extension, the thread hands it the frames of the next second or so at once, each for
// its own screen refresh, and wakes about once a second; elsewhere it sends each frame itself.
//
// Available only when the program draws on an X server (the xcb platform); elsewhere
// `isAvailable` is false and nothing here is used.
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class ServerFrames {
public:
    ServerFrames() = default;
    ~ServerFrames();
    ServerFrames(const ServerFrames&) = delete;
    ServerFrames& operator=(const ServerFrames&) = delete;

    static bool isAvailable();

    // Shows picture `index` over `area` (the picture is the area's content, at its device
    // pixels). `picture` is uploaded the first time an index is shown after `clear`; later
    // calls with that index only copy. False, with nothing shown, when another widget lies
    // over the area, the area is not shown or the server cannot take the picture.
    bool show(const QWidget* area, int index, const QImage& picture);
    // Takes the pictures off the screen (what Qt paints there shows again).
    void hide();
    bool isShown() const { return m_mapped; }
    // Forgets the uploaded pictures (their content changed).
    void clear();
    int uploadedCount() const;

    // Shows the uploaded pictures without the caller, where the last `show` put them: on each of
    // `framesPerSecond` frames, the picture `indexAt(seconds since this call)` names, when it
    // changed. `indexAt` runs on the other thread and must name uploaded pictures only. Runs
    // until `stop`, `show`, `hide` or `clear`.
    void run(std::function<int(double)> indexAt, double framesPerSecond);
    void stop();
    bool isRunning() const { return m_runner.joinable(); }
    // Whether what `run` shows may stay: the area is shown, uncovered and where it was.
    bool canStay(const QWidget* area) const;

    // Whether a widget stacked above `area` overlaps it.
    static bool isCovered(const QWidget* area);

private:
    bool ensureWindow(const QWidget* area);
    void createWindow();
    void placeWindow(const QRect& geometry);
    void copy(int index);
    void upload(int index, const QImage& picture);
    void destroyWindow();
    void dropWindow();
    void destroyXWindow(uint32_t window);
    bool parentStands() const;
    bool stopRunner();
    QRect placeOf(const QWidget* area, QSize pixels) const;
    struct Runner;

    QPointer<const QWidget> m_topLevel; // whose X window ours is a child of
    uint32_t m_parent = 0;
    uint32_t m_window = 0;
    uint32_t m_gc = 0;
    uint8_t m_depth = 0;
    bool m_mapped = false;
    QRect m_geometry; // of our window, in the parent's device pixels
    std::vector<uint32_t> m_pixmaps; // by index; 0 where none is uploaded
    QSize m_pixmapSize;
    std::thread m_runner;
    std::mutex m_runnerLock;
    std::condition_variable m_runnerWake;
    bool m_stopping = false;
    bool m_queued = false; // frames handed to the server ahead of their time
    std::function<int(double)> m_indexAt; // of the current or last run
    std::chrono::steady_clock::time_point m_runStart;
};
