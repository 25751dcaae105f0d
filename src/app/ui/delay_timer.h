#pragma once
// A delay timer: runs its handler once a delay has passed since the last
// request, so that a view can follow quick clicks or slider moves without
// loading a picture for every intermediate step.
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <string>

namespace pictavo {

class TJwTimer : public QObject {
  Q_OBJECT
 public:
  // What the handler asks for next (its status, 0 on entry).
  enum TStatus : int {
    tsDefault = 0,   // as Delay and StopAfterDelay say
    tsRunAgain = 1,  // run again at the next tick
    tsStop = 2,      // stop the timer
  };
  using THandler = std::function<void(int& status)>;

  explicit TJwTimer(QObject* parent = nullptr);

  // Time in milliseconds from a request to the run of the handler.
  int Delay = 320;
  // Stop after one run; when false the handler runs again Delay after each run.
  bool StopAfterDelay = false;
  THandler OnDelayOver;
  // Errors of a handler that runs from a tick (nobody else would see them).
  std::function<void(const std::string& message)> OnTickError;

  // Tick period in milliseconds (80 at creation).
  int Interval() const { return timer_.interval(); }
  void SetInterval(int ms) { timer_.setInterval(ms); }

  // A request: the handler runs Delay after it, or at once when immediate
  // (at the next tick when the handler is running right now).
  void Start(bool immediate);
  void Stop();

  bool Enabled() const { return timer_.isActive(); }
  bool Running() const { return running_; }
  // True while a run is due.
  bool Pending() const { return deadline_ != 0; }

 private:
  void Tick();
  void DelayOver();
  static int64_t Now();

  QTimer timer_;
  int64_t deadline_ = 0;  // monotonic milliseconds; 0: nothing due
  bool running_ = false;
  bool restart_pending_ = false;
};

}  // namespace pictavo
