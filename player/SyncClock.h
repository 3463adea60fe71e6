#pragma once
// A clock that runs from its last set point at its speed; it reads NaN once the serial of the
// queue it belongs to moved on (a seek happened since it was set). Its setting (point, time,
// speed, serial, pause) is one value under one lock: it is set and read whole, so a reader
// never sees parts of two settings.

#include <atomic>
#include <mutex>

class SyncClock {
public:
  // Clocks further apart than this are resynchronised by follow(), not corrected.
  static constexpr double kFollowThreshold = 10.0;

  void init(const std::atomic<int>* queue_serial);
  // Initialises a clock that owns its serial (the external clock): it never goes stale.
  void init_own_serial();
  double read() const;
  double read_at(double now) const;
  void set_at(double pts, int serial, double time);
  void set(double pts, int serial);
  // Sets the clock again from where it stands now (keeps its time and serial).
  void restart();
  void set_speed(double speed);
  // Copies slave into this clock when this one has no time or the two are far apart.
  void follow(const SyncClock& slave);

  double pts() const;
  double updated_at() const;
  double speed() const;
  int serial() const;
  bool paused() const;
  void set_paused(bool paused);

  static double now();

private:
  struct Setting {
    double pts = 0;
    double drift = 0;
    double updated_at = 0;
    double speed = 1.0;
    int serial = -1;
    bool paused = false;
  };
  // The time at `time`, and its serial, of one setting; NaN when stale.
  double value_at(const Setting& s, double time) const;
  void set_locked(double pts, int serial, double time);

  mutable std::mutex mutex_;
  Setting setting_;
  const std::atomic<int>* source_serial_ = nullptr;  // null: the clock owns its serial
};
