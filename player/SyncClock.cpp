/*
 * Implements a clock whose reading runs on from its last set point: it stores the drift (point
 * minus set time) and, at each read, adds the elapsed wall time scaled by the speed. Every setter
 * and getter takes the one mutex, so restart and set_speed can re-anchor at the current reading
 * before changing anything. follow holds the other clock's lock only while reading it, then takes
 * its own, so the two locks are never held together.
 */
#include "SyncClock.h"

#include <cmath>

extern "C" {
#include <libavutil/time.h>
}

double SyncClock::now() { return av_gettime_relative() / 1000000.0; }

void SyncClock::init(const std::atomic<int>* queue_serial) {
  std::lock_guard lock(mutex_);
  setting_ = Setting{};
  source_serial_ = queue_serial;
  // Starts with a NaN point, so the clock reads NaN until the first set.
  set_locked(NAN, -1, now());
}

void SyncClock::init_own_serial() { init(nullptr); }

double SyncClock::value_at(const Setting& s, double time) const {
  if (source_serial_ && source_serial_->load(std::memory_order_relaxed) != s.serial) return NAN;
  if (s.paused) return s.pts;
  // Equals pts + speed * (time - updated_at); for example, 10 set at 100 with speed 2 and read at
  // 103 gives -90 + 103 + 3 = 16.
  return s.drift + time - (time - s.updated_at) * (1.0 - s.speed);
}

double SyncClock::read_at(double time) const {
  std::lock_guard lock(mutex_);
  return value_at(setting_, time);
}

double SyncClock::read() const { return read_at(now()); }

void SyncClock::set_locked(double pts, int serial, double time) {
  setting_.pts = pts;
  setting_.updated_at = time;
  setting_.drift = pts - time;
  setting_.serial = serial;
}

void SyncClock::set_at(double pts, int serial, double time) {
  std::lock_guard lock(mutex_);
  set_locked(pts, serial, time);
}

void SyncClock::set(double pts, int serial) { set_at(pts, serial, now()); }

void SyncClock::restart() {
  std::lock_guard lock(mutex_);
  const double time = now();
  set_locked(value_at(setting_, time), setting_.serial, time);
}

void SyncClock::set_speed(double speed) {
  std::lock_guard lock(mutex_);
  const double time = now();
  // Re-anchoring first lets the time run so far count at the old speed; otherwise the new speed
  // would rescale the whole span since the last set and make the clock jump.
  set_locked(value_at(setting_, time), setting_.serial, time);
  setting_.speed = speed;
}

void SyncClock::follow(const SyncClock& slave) {
  double s;
  int slave_serial;
  {
    std::lock_guard lock(slave.mutex_);
    s = slave.value_at(slave.setting_, now());
    slave_serial = slave.setting_.serial;
  }
  std::lock_guard lock(mutex_);
  const double time = now();
  const double c = value_at(setting_, time);
  // An unreadable (NaN) slave is ignored, and a readable one is copied only when this clock is NaN
  // or more than the threshold away.
  if (!std::isnan(s) && (std::isnan(c) || std::fabs(c - s) > kFollowThreshold)) set_locked(s, slave_serial, time);
}

double SyncClock::pts() const {
  std::lock_guard lock(mutex_);
  return setting_.pts;
}

double SyncClock::updated_at() const {
  std::lock_guard lock(mutex_);
  return setting_.updated_at;
}

double SyncClock::speed() const {
  std::lock_guard lock(mutex_);
  return setting_.speed;
}

int SyncClock::serial() const {
  std::lock_guard lock(mutex_);
  return setting_.serial;
}

bool SyncClock::paused() const {
  std::lock_guard lock(mutex_);
  return setting_.paused;
}

void SyncClock::set_paused(bool paused) {
  std::lock_guard lock(mutex_);
  setting_.paused = paused;
}
