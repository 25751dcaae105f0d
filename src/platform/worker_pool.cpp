/*
 * Runs a range of integer indices across a fixed set of threads. The caller publishes a job (body
 * pointer, bounds, band size and band count) under mutex_, bumps generation_ to wake idle workers,
 * and then takes bands itself. Each band is claimed by incrementing next_band_ under the lock, run
 * outside it, and counted in bands_done_. The caller waits on done_ until every band is counted
 * and no worker is still inside RunBands, so the body reference stays valid. job_mutex_ admits one
 * job at a time, and a thread-local flag makes nested pool calls from inside a band or poll run
 * inline instead of waiting on job_mutex_.
 */
#include "platform/worker_pool.h"

#include <algorithm>
#include <memory>

namespace pictavo {

namespace {
thread_local bool tls_in_band = false;

// Marks this thread as busy with pool work: pool calls made meanwhile run
// inline instead of waiting for the job this thread is part of.
struct TBandFlag {
  // The previous value is restored on exit, so nested flags unwind correctly.
  bool old;
  TBandFlag() : old(tls_in_band) { tls_in_band = true; }
  ~TBandFlag() { tls_in_band = old; }
};

using TClock = std::chrono::steady_clock;
}  // namespace

TWorkerPool::TWorkerPool(int threads) {
  // hardware_concurrency may report 0, so the count is raised to at least 1.
  if (threads < 1) threads = static_cast<int>(std::thread::hardware_concurrency());
  thread_count_ = std::max(1, threads);
  // The loop starts at 1 because the calling thread is the first worker.
  for (int i = 1; i < thread_count_; ++i) workers_.emplace_back([this] { WorkerLoop(); });
}

TWorkerPool::~TWorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // stopping_ is set under the lock, so a worker about to wait cannot miss it. join then waits
    // for each worker to leave its current RunBands.
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : workers_) t.join();
}

bool TWorkerPool::RunOneBand() {
  int band;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // band_count_ may have been lowered by a stop or an error, which ends the handing out early.
    if (next_band_ >= band_count_) return false;
    band = next_band_++;
  }
  // The job's bounds and body stay put while one of its bands is unfinished.
  const int first = begin_ + band * band_;
  // The last band is clipped to end_: with begin 0, end 10 and band 4 the bands are [0,4), [4,8)
  // and [8,10).
  const int last = std::min(end_, first + band_);
  std::exception_ptr err;
  try {
    TBandFlag flag;
    (*body_)(first, last);
  } catch (...) {
    err = std::current_exception();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // Only the first exception is kept. With stop_on_error_, band_count_ drops to the bands already
  // handed out, so no new band starts and the finish check counts only those.
  if (err && !error_) {
    error_ = err;
    if (stop_on_error_) band_count_ = next_band_;
  }
  if (++bands_done_ >= band_count_) done_.notify_all();
  return true;
}

void TWorkerPool::RunBands() {
  while (RunOneBand()) {
  }
}

void TWorkerPool::WorkerLoop() {
  uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
      // The caller waits for active_workers_ to reach 0, so body_ is not cleared while a worker is
      // still between claiming a band and finishing it.
      ++active_workers_;
    }
    RunBands();
    std::lock_guard<std::mutex> lock(mutex_);
    if (--active_workers_ == 0) done_.notify_all();
  }
}

void TWorkerPool::ParallelFor(int begin, int end, int grain,
                              const std::function<void(int, int)>& body) {
  if (end <= begin) return;
  grain = std::max(1, grain);
  const int count = end - begin;
  // This runs inline in three cases: on a one-thread pool, on a thread already inside a band
  // (job_mutex_ is held), and when the range fits in one grain.
  if (thread_count_ == 1 || tls_in_band || count <= grain) {
    body(begin, end);
    return;
  }
  // Several bands per thread so that uneven bands balance out.
  const int wanted_bands = thread_count_ * 4;
  // Example: 4 threads, 1000 items and grain 10 give 16 wanted bands and a band of max(10, 63) =
  // 63, so 16 bands, the last one 55 items.
  const int band = std::max(grain, (count + wanted_bands - 1) / wanted_bands);
  std::lock_guard<std::mutex> job_lock(job_mutex_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    body_ = &body;
    begin_ = begin;
    end_ = end;
    band_ = band;
    band_count_ = (count + band - 1) / band;
    next_band_ = 0;
    bands_done_ = 0;
    stop_on_error_ = false;
    error_ = nullptr;
    ++generation_;
  }
  wake_.notify_all();
  RunBands();
  std::exception_ptr err;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // The caller waits for idle workers as well as for finished bands, since a worker may still
    // hold body_.
    done_.wait(lock, [&] { return bands_done_ >= band_count_ && active_workers_ == 0; });
    body_ = nullptr;
    err = error_;
    error_ = nullptr;
  }
  // The exception is rethrown only after the job state is cleared, so the pool is ready for the
  // next job.
  if (err) std::rethrow_exception(err);
}

bool TWorkerPool::PolledInline(int begin, int end, int grain,
                               const std::function<void(int, int)>& body,
                               const std::function<bool()>& poll,
                               std::chrono::milliseconds interval) {
  // Runs grain-sized bands in order on this thread. A false poll returns false before the next
  // band starts, and exceptions pass straight through.
  auto last_poll = TClock::now();
  for (int first = begin; first < end;) {
    if (TClock::now() - last_poll >= interval) {
      if (!poll()) return false;
      last_poll = TClock::now();
    }
    const int last = end - first > grain ? first + grain : end;
    body(first, last);
    first = last;
  }
  return true;
}

bool TWorkerPool::ParallelForPolled(int begin, int end, int grain,
                                    const std::function<void(int, int)>& body,
                                    const std::function<bool()>& poll,
                                    std::chrono::milliseconds interval) {
  if (end <= begin) return true;
  grain = std::max(1, grain);
  // A negative interval is treated as 0, which means a poll before every band.
  interval = std::max(interval, std::chrono::milliseconds(0));
  const int count = end - begin;
  if (thread_count_ == 1 || tls_in_band || count <= grain) {
    return PolledInline(begin, end, grain, body, poll, interval);
  }
  // The bands are exactly grain long here: 25 items with grain 10 give 3 bands.
  const int total_bands = count / grain + (count % grain != 0 ? 1 : 0);
  std::lock_guard<std::mutex> job_lock(job_mutex_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    body_ = &body;
    begin_ = begin;
    end_ = end;
    band_ = grain;
    band_count_ = total_bands;
    next_band_ = 0;
    bands_done_ = 0;
    stop_on_error_ = true;
    error_ = nullptr;
    ++generation_;
  }
  wake_.notify_all();

  auto last_poll = TClock::now();
  bool stopped = false;
  std::exception_ptr poll_error;
  // Runs poll on this thread (never under mutex_); a false answer or an
  // exception ends the handing out of bands.
  auto call_poll = [&] {
    bool go_on = false;
    try {
      TBandFlag flag;
      go_on = poll();
    } catch (...) {
      poll_error = std::current_exception();
    }
    last_poll = TClock::now();
    if (go_on) return;
    stopped = true;
    std::lock_guard<std::mutex> lock(mutex_);
    // band_count_ drops to the bands already claimed, so no new band starts and the wait below
    // covers only the running ones.
    band_count_ = std::min(band_count_, next_band_);
  };
  while (!stopped) {
    if (TClock::now() - last_poll >= interval) {
      call_poll();
      if (stopped) break;
    }
    // Once no band is left, the caller moves on to waiting for the workers.
    if (!RunOneBand()) break;
  }

  bool all_ran = false;
  std::exception_ptr err;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    auto finished = [&] { return bands_done_ >= band_count_ && active_workers_ == 0; };
    while (!finished()) {
      if (stopped) {
        done_.wait(lock, finished);
        break;
      }
      // While bands are still running, the wait ends at the next poll time; poll is then called
      // without the lock so workers can finish their bands.
      if (done_.wait_until(lock, last_poll + interval, finished)) break;
      lock.unlock();
      call_poll();
      lock.lock();
    }
    // The result is compared with the original total, because a stop or a failure lowers
    // band_count_.
    all_ran = bands_done_ == total_bands;
    body_ = nullptr;
    stop_on_error_ = false;
    err = error_;
    error_ = nullptr;
  }
  // poll's exception is rethrown in preference to a band's.
  if (poll_error) std::rethrow_exception(poll_error);
  if (err) std::rethrow_exception(err);
  return all_ran;
}

namespace {
std::unique_ptr<TWorkerPool>& DefaultPoolSlot() {
  static std::unique_ptr<TWorkerPool> pool;
  return pool;
}
std::mutex& DefaultPoolMutex() {
  static std::mutex m;
  return m;
}
}  // namespace

TWorkerPool& DefaultWorkerPool() {
  std::lock_guard<std::mutex> lock(DefaultPoolMutex());
  auto& slot = DefaultPoolSlot();
  // The pool is made on first use, with one thread per core.
  if (!slot) slot = std::make_unique<TWorkerPool>(0);
  return *slot;
}

void SetDefaultWorkerThreads(int threads) {
  std::lock_guard<std::mutex> lock(DefaultPoolMutex());
  auto& slot = DefaultPoolSlot();
  // reset joins the old pool's workers before the new pool starts its own.
  slot.reset();
  slot = std::make_unique<TWorkerPool>(threads);
}

}  // namespace pictavo
