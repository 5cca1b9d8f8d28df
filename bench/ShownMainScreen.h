#pragma once
// The main screen as the measurement programs of the library show it: over a real player with
// the null audio output, in a shown 1280×800 window.
#include "Player/ViewController.h"
#include "platform/media/QueuedAudioPlayer.h"

#include <memory>

namespace BenchSupport {

inline std::unique_ptr<ViewController> shownMainScreen()
{
    QueuedAudioPlayer::Options options;
    options.audioOutput = QStringLiteral("null");
    auto screen = std::make_unique<ViewController>(new QueuedAudioPlayer(options));
    screen->view()->resize(1280, 800);
    screen->view()->show();
    return screen;
}

} // namespace BenchSupport
