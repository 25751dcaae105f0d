/*
 * Polls instead of using a one-shot timer. The QTimer ticks every Interval milliseconds, and Tick
 * calls DelayOver once the stored deadline has passed. Start sets that deadline. After each run,
 * DelayOver picks the next deadline from the handler's status, Delay and StopAfterDelay. running_
 * keeps the handler from re-entering itself.
 */
#include "app/ui/delay_timer.h"

#include <chrono>
#include <exception>

namespace pictavo {

TJwTimer::TJwTimer(QObject* parent) : QObject(parent) {
  timer_.setInterval(80);
  connect(&timer_, &QTimer::timeout, this, &TJwTimer::Tick);
}

int64_t TJwTimer::Now() {
  using namespace std::chrono;
  // Never 0, which means "nothing due".
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() + 1;
}

void TJwTimer::Start(bool immediate) {
  // A request that arrives during a run, with StopAfterDelay set, gets one more run Delay after
  // that run instead of a stop.
  restart_pending_ = StopAfterDelay && running_;
  if (!immediate) {
    deadline_ = Now() + Delay;
  } else if (running_) {
    deadline_ = Now();
  } else {
    timer_.start();
    // When idle, an immediate start runs the handler inside Start itself, so its exceptions reach
    // Start's caller.
    DelayOver();
    return;
  }
  timer_.start();
}

void TJwTimer::Stop() {
  deadline_ = 0;
  timer_.stop();
}

void TJwTimer::Tick() {
  if (deadline_ == 0 || running_ || Now() < deadline_) return;
  try {
    DelayOver();
  } catch (const std::exception& e) {
    // An exception must not cross the event loop.
    if (OnTickError) OnTickError(e.what());
  }
}

void TJwTimer::DelayOver() {
  if (running_) {
    // A nested request from events processed inside the handler.
    deadline_ = Now();
    return;
  }
  deadline_ = 0;
  running_ = true;
  int status = tsDefault;
  auto follow_up = [this, &status] {
    running_ = false;
    if (status == tsRunAgain) {
      deadline_ = Now();
    } else if (status == tsStop) {
      Stop();
    } else if (restart_pending_) {
      restart_pending_ = false;
      deadline_ = Now() + Delay;
    } else if (StopAfterDelay) {
      Stop();
    } else {
      deadline_ = Now() + Delay;
    }
  };
  try {
    if (OnDelayOver) OnDelayOver(status);
  } catch (...) {
    // The state is restored before rethrowing, so an exception cannot leave running_ stuck at
    // true.
    follow_up();
    throw;
  }
  follow_up();
}

}  // namespace pictavo
