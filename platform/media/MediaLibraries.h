#pragma once
// libmpv and the FFmpeg libraries, loaded when first needed rather than linked into the
// program: with the ~250 libraries they pull in, they cost the loader a quarter of a second,
// which the first frame of the window must not wait for. Their functions are looked up here,
// with the exact types of their headers.
//
// libmpv is loaded on a worker thread when a player first needs its engine; at start-up it
// waits until the window has painted its first frame, and is then loaded as soon as the event
// loop is idle, so that the first play of a run does not wait for it.
// The codec libraries are loaded by the clip recording and export, on their worker threads.
#include <QObject>
#include <functional>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
#include <mpv/client.h>
}

class QWidget;

#define VELLORAPH_MPV_FUNCTIONS(X)                                                                                     \
    X(mpv_create) X(mpv_initialize) X(mpv_destroy) X(mpv_terminate_destroy) X(mpv_set_option_string)                   \
    X(mpv_observe_property) X(mpv_set_wakeup_callback) X(mpv_wait_event) X(mpv_error_string) X(mpv_command_async)       \
    X(mpv_command_node_async) X(mpv_set_property_async) X(mpv_get_property_async)

#define VELLORAPH_AVFORMAT_FUNCTIONS(X)                                                                                \
    X(avformat_network_init) X(avformat_alloc_context) X(avformat_open_input) X(avformat_close_input) X(avio_open2)     \
    X(avio_read) X(avio_seek) X(avio_closep) X(av_dict_set) X(av_dict_get) X(av_dict_free)                       \
    X(avformat_find_stream_info) X(av_find_best_stream) X(av_read_frame) X(av_seek_frame)                             \
    X(avformat_alloc_output_context2) X(avformat_new_stream) X(avformat_write_header) X(av_interleaved_write_frame)    \
    X(av_write_trailer) X(avformat_free_context) X(av_find_input_format) X(av_probe_input_format3)

// The codec libraries, each function with the library it comes from.
#define VELLORAPH_CODEC_FUNCTIONS(X)                                                                                   \
    X(avcodec, avcodec_find_encoder_by_name) X(avcodec, avcodec_find_decoder) X(avcodec, avcodec_alloc_context3)       \
    X(avcodec, avcodec_free_context) X(avcodec, avcodec_open2) X(avcodec, avcodec_parameters_from_context)             \
    X(avcodec, avcodec_parameters_to_context) X(avcodec, avcodec_parameters_copy) X(avcodec, avcodec_send_frame)       \
    X(avcodec, avcodec_receive_packet) X(avcodec, avcodec_send_packet) X(avcodec, avcodec_receive_frame)               \
    X(avcodec, av_packet_alloc) X(avcodec, av_packet_free) X(avcodec, av_packet_unref)                                 \
    X(avcodec, av_packet_rescale_ts) X(avutil, av_frame_alloc) X(avutil, av_frame_free) X(avutil, av_frame_get_buffer) \
    X(avutil, av_frame_make_writable) X(avutil, av_frame_unref) X(avutil, av_strerror) X(avutil, av_opt_set) X(avutil, av_rescale_q)             \
    X(avutil, av_log_set_level) X(avutil, av_channel_layout_default) X(avutil, av_channel_layout_copy)                 \
    X(avutil, av_channel_layout_uninit) X(avutil, av_audio_fifo_alloc) X(avutil, av_audio_fifo_free)                   \
    X(avutil, av_audio_fifo_write) X(avutil, av_audio_fifo_read) X(avutil, av_audio_fifo_size)                         \
    X(swresample, swr_alloc_set_opts2) X(swresample, swr_init) X(swresample, swr_convert) X(swresample, swr_free)      \
    X(swscale, sws_getContext) X(swscale, sws_scale) X(swscale, sws_freeContext)

#define VELLORAPH_DECLARE_FUNCTION(name) decltype(&::name) name = nullptr;

// Members are named after the functions they point to.
struct MpvFunctions {
    VELLORAPH_MPV_FUNCTIONS(VELLORAPH_DECLARE_FUNCTION)
};

struct AvFormatFunctions {
    VELLORAPH_AVFORMAT_FUNCTIONS(VELLORAPH_DECLARE_FUNCTION)
};

#define VELLORAPH_DECLARE_CODEC_FUNCTION(library, name) decltype(&::name) name = nullptr;

struct CodecFunctions {
    VELLORAPH_CODEC_FUNCTIONS(VELLORAPH_DECLARE_CODEC_FUNCTION)
};

#undef VELLORAPH_DECLARE_FUNCTION
#undef VELLORAPH_DECLARE_CODEC_FUNCTION

namespace MediaLibraries {

// The functions, loading the library on the first call (from any thread). Null, after one
// console line, when the library or one of its functions cannot be found.
const MpvFunctions* mpv();
const AvFormatFunctions* avFormat();
// libavcodec, libavutil, libswresample and libswscale, for encoding and decoding. Loading them
// also turns the libraries' own console notes down to errors.
const CodecFunctions* codecs();

// Calls `ready` on the GUI thread once libmpv may be used: at once when it is loaded and
// not held back, else after loading it on a worker thread; never after `receiver` was
// destroyed.
void whenMpvReady(QObject* receiver, std::function<void()> ready);

// Makes every thread allocate from one heap that keeps a block of the size libmpv's demuxer
// zero-fills at each open, so that no open (the first included, once libmpv has loaded at
// start-up) waits for fresh pages. Called first thing in main, before any thread starts.
void useOneHeap();
// Gives the block kept for libmpv's first open back to the heap: called right before a
// player has libmpv open a file.
void releaseProbeBlock();

// Holds libmpv back until the window has painted its first frame (or a second has passed,
// should it never paint); then, once the event loop is idle, loads it on a worker thread.
void loadAfterFirstFrame(QWidget* window);

} // namespace MediaLibraries
