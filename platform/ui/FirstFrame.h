#pragma once
// The moment a window's first frame is out: start-up work that the first picture does not
// need waits for it, so the window shows as early as it can.
#include <functional>

class QWidget;

namespace FirstFrame {

// Calls `done` on the GUI thread once `window` has finished painting its first frame (after
// that paint pass), or at once when it already has. Never after the window is gone.
void whenPainted(QWidget* window, std::function<void()> done);

} // namespace FirstFrame
