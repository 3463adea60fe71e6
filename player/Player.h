#pragma once
// Public face of the playback engine: the process-wide player variables shared with the user
// interface and the operations it calls. Qt-free; the UI links tavro_player and includes only
// this header (and PlayerNotifier.h, which it pulls in).
//
// Threads: start_player starts the player thread of a playback and stop_player joins it; the
// engine owns that thread. The commands may be called from any thread, typically the UI thread;
// they travel as events into the player thread's event loop and are carried out there, in the
// order pushed. Only one playback runs at a time: start_player stops the one before.

#include <atomic>
#include <cstdint>
#include <string>

#include "PlayerNotifier.h"

// Process-wide player variables. Scalars are atomics so that the UI thread and the engine
// threads can set and poll them without locks (single-value loads and stores); each has one
// writer thread, named below.
struct PlayerGlobals {
  // --- written by the user interface's thread ---
  std::atomic<PlayerNotifier*> main_window{nullptr};  // where notifications go; null: dropped
  std::atomic<int32_t> screen_width{0};                // primary screen size (full-screen geometry)
  std::atomic<int32_t> screen_height{0};
  std::atomic<int32_t> render_driver_index{-1};        // SDL render driver index, -1: SDL chooses
  std::atomic<int32_t> playing{0};                     // the UI considers a playback active
  std::atomic<uint64_t> video_hwnd{0};                 // X11 window id of the front video surface
  std::atomic<uint64_t> video2_hwnd{0};                // X11 window id of the rear video surface
  std::atomic<int32_t> playback_speed{1};              // 1..4, read by audio output and external clock
  std::atomic<int32_t> requested_volume{63};           // 0..128, the volume a playback starts with
  std::atomic<int32_t> fullscreen_video{0};            // first video over the whole screen

  // --- written by the player thread (the UI asks for changes with the commands below) ---
  std::atomic<int32_t> zoom_mode{0};                   // show the middle 40 % of the first video
  std::atomic<int32_t> flip_mode{0};                   // mirror the first video left to right
  std::atomic<int32_t> swap_videos{0};                 // exchange the windows of the two videos
  // Time in the recording (seconds) of the first video's picture drawn last; NaN before one.
  std::atomic<double> picture_time{__builtin_nan("")};
  std::atomic<void*> owner{nullptr};       // control panel that started the playback
  std::atomic<int32_t> quit_event_loop{0};
  std::atomic<int32_t> eof_notified{0};
  std::atomic<int32_t> paused_mirror{0};
  std::atomic<int32_t> last_telemetry_tick{0};
  std::atomic<int64_t> last_progress_time{0};
  std::atomic<int64_t> last_posted_second{0};

  // --- written by start_player (before the thread runs) and by the player thread as it ends ---
  std::atomic<int32_t> player_running{0};  // 1 from start_player until the playback ended
};

extern PlayerGlobals player_globals;

// Keys of the engine's keyboard table. The video surfaces do not receive keys themselves (the
// toolkit keeps them), so the UI forwards the keys it wants the engine to act on. Escape and Q
// end the playback.
enum class PlayerKey {
  Escape,      // stop
  Q,           // stop
  P,           // pause
  Space,       // pause
  M,           // mute
  Digit0,      // volume up one step (0.75 dB)
  KpMultiply,  // volume up
  Digit9,      // volume down one step
  KpDivide,    // volume down
  Z,           // zoom
  Left,        // seek -5 s
  Right,       // seek +5 s
  Down,        // seek -10 s
  Up,          // seek +10 s
};

// Initialises SDL (video, audio, timer) and the hints the engine relies on. Call once on the UI
// thread at start-up before any playback; returns 0, or -1 with SDL's error text in *error.
int player_startup(std::string* error = nullptr);
// Stops the playback, if any, and shuts SDL down (application exit).
void player_shutdown();

// Starts playing `path` on a player thread that the engine starts and owns, after stopping the
// playback before, if any. `owner` is handed back in every message. Call start_player and
// stop_player from one thread (the user interface's).
void start_player(void* owner, const std::string& path);
// Synchronous stop: returns once the player thread ended and was joined; at once when no
// playback was started. A stop the playback did not take is discarded, so it cannot stop the
// next one.
void stop_player();
// Whether the playback started last still runs (it ends by itself when its recording cannot be
// played).
bool player_active();
// Relative seek by -10, -5, +5 or +10 seconds (any other value: +5).
void seek_relative(int step);
// Seek to p thousandths (0..1000) of the recording.
void seek_to_permille(int p);
// Seek to `seconds` on the recording's own timeline (the time its telemetry ticks count in
// tenths), whatever its length; a negative time seeks to the start.
void seek_to_seconds(double seconds);
// Set the volume 0..128.
void set_volume(int v);
// Playback speed 1..4 (values outside are clamped).
void set_speed(int s);
int get_speed();
void toggle_play_pause();
// While paused, shows the next (direction > 0) or the previous (direction < 0) picture of both
// videos, silently, and reports the position and the telemetry of that picture; the previous one
// is found by seeking to the keyframe before it and decoding forward. Ignored while playing.
void step_frame(int direction);
// Exchange the windows of the two videos (only with a second video).
void toggle_swap();
// Draw the last pictures shown again, for a video surface whose pixels were lost (it was
// exposed after being covered) while no new picture comes, as when paused.
void redraw_video();
// Zoom into and mirror the first video: the player thread flips the flag (zoom_mode, flip_mode).
void toggle_zoom();
void toggle_flip();
// The first video over the whole screen (the main window's layout); returns the new value.
int toggle_fullscreen_video();
// Forward a key of the keyboard table to the engine.
void send_player_key(PlayerKey key);
