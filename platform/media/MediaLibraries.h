#pragma once
// libmpv and the FFmpeg libraries, loaded when first needed rather than linked into the
// program: with the ~250 libraries they pull in, they cost the loader a quarter of a second,
// which the first frame of the window must not wait for. Their functions are looked up here,
// with the exact types of their headers.
//
// libmpv is loaded on a worker thread when a player first needs its engine; at start-up it
// waits until the window has painted its first frame, and is then loaded as soon as the event
// loop is idle, so that the first play of a run does not wait for it.
#include <QObject>
#include <functional>

extern "C" {
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/dict.h>
#include <mpv/client.h>
}

class QWidget;

#define VELLORAPH_MPV_FUNCTIONS(X)                                                                                     \
    X(mpv_create) X(mpv_initialize) X(mpv_destroy) X(mpv_terminate_destroy) X(mpv_set_option_string)                   \
    X(mpv_observe_property) X(mpv_set_wakeup_callback) X(mpv_wait_event) X(mpv_error_string) X(mpv_command_async)       \
    X(mpv_command_node_async) X(mpv_set_property_async) X(mpv_get_property_async)

#define VELLORAPH_AVFORMAT_FUNCTIONS(X)                                                                                \
    X(avformat_network_init) X(avformat_alloc_context) X(avformat_open_input) X(avformat_close_input) X(avio_open2)     \
    X(avio_read) X(avio_seek) X(avio_closep) X(av_dict_set) X(av_dict_get) X(av_dict_free)

#define VELLORAPH_DECLARE_FUNCTION(name) decltype(&::name) name = nullptr;

// Members are named after the functions they point to.
struct MpvFunctions {
    VELLORAPH_MPV_FUNCTIONS(VELLORAPH_DECLARE_FUNCTION)
};

struct AvFormatFunctions {
    VELLORAPH_AVFORMAT_FUNCTIONS(VELLORAPH_DECLARE_FUNCTION)
};

#undef VELLORAPH_DECLARE_FUNCTION

namespace MediaLibraries {

// The functions, loading the library on the first call (from any thread). Null, after one
// console line, when the library or one of its functions cannot be found.
const MpvFunctions* mpv();
const AvFormatFunctions* avFormat();

// Calls `ready` on the GUI thread once libmpv may be used: at once when it is loaded and
// not held back, else after loading it on a worker thread; never after `receiver` was
// destroyed.
void whenMpvReady(QObject* receiver, std::function<void()> ready);

// Holds libmpv back until the window has painted its first frame (or a second has passed,
// should it never paint); then, once the event loop is idle, loads it on a worker thread.
void loadAfterFirstFrame(QWidget* window);

} // namespace MediaLibraries
