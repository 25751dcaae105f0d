// The worker pool's interruptible runs: the calling thread polls between
// bands and while it waits, a refusal stops the handing out of bands, and the
// call never returns while a band still runs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/worker_pool.h"

namespace pictavo {
namespace {

using std::chrono::milliseconds;

TEST(WorkerPoolPolled, EveryIndexRunsOnceAndPollsStayOnTheCaller) {
  const auto caller = std::this_thread::get_id();
  for (const int threads : {1, 2, 5}) {
    TWorkerPool pool(threads);
    struct TRange {
      int begin, end, grain;
    };
    for (const TRange& range :
         {TRange{0, 1000, 1}, TRange{5, 6, 1}, TRange{-3, 97, 7}, TRange{0, 10, 100}}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, " << range.begin << ".." << range.end
                                      << " by " << range.grain);
      std::vector<std::atomic<int>> hits(static_cast<size_t>(range.end - range.begin));
      std::atomic<int> foreign_polls{0};
      const bool all = pool.ParallelForPolled(
          range.begin, range.end, range.grain,
          [&](int first, int last) {
            EXPECT_LE(range.begin, first);
            EXPECT_LT(first, last);
            EXPECT_LE(last - first, range.grain);
            EXPECT_LE(last, range.end);
            for (int i = first; i < last; ++i) ++hits[static_cast<size_t>(i - range.begin)];
          },
          [&] {
            if (std::this_thread::get_id() != caller) ++foreign_polls;
            return true;
          },
          milliseconds(0));
      EXPECT_TRUE(all);
      EXPECT_EQ(foreign_polls.load(), 0);
      for (auto& h : hits) EXPECT_EQ(h.load(), 1);
    }
    EXPECT_TRUE(pool.ParallelForPolled(
        3, 3, 1, [](int, int) { ADD_FAILURE() << "empty range ran"; }, [] { return true; },
        milliseconds(0)));
  }
}

// While the other threads work, the caller keeps polling at the interval
// (the window keeps repainting during slow bands): a band on a worker lasts
// until the caller has polled a few times.
TEST(WorkerPoolPolled, TheCallerPollsWhileItWaits) {
  TWorkerPool pool(3);
  const auto caller = std::this_thread::get_id();
  std::atomic<int> polls{0};
  std::atomic<bool> worker_started{false};
  auto wait_for = [](const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!done() && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(milliseconds(1));
    }
  };
  EXPECT_TRUE(pool.ParallelForPolled(
      0, 2, 1,
      [&](int, int) {
        if (std::this_thread::get_id() == caller) {
          wait_for([&] { return worker_started.load(); });
        } else {
          worker_started = true;
          wait_for([&] { return polls.load() >= 5; });
        }
      },
      [&] {
        ++polls;
        return true;
      },
      milliseconds(5)));
  EXPECT_TRUE(worker_started.load());
  EXPECT_GE(polls.load(), 5);
}

// A refusal: no band starts afterwards, and the bands that run finish before
// the call returns. Also for an exception from poll or from a band.
TEST(WorkerPoolPolled, StoppingWaitsForRunningBandsAndStartsNoMore) {
  enum class TStop { Refuse, PollThrows, BandThrows };
  for (const int threads : {1, 2, 4}) {
    for (const TStop how : {TStop::Refuse, TStop::PollThrows, TStop::BandThrows}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, way " << static_cast<int>(how));
      TWorkerPool pool(threads);
      const int kBands = 200;
      std::atomic<int> running{0}, ran{0};
      std::atomic<bool> told{false};
      int polls = 0;
      auto body = [&](int first, int) {
        ++running;
        std::this_thread::sleep_for(milliseconds(2));
        if (how == TStop::BandThrows && first == 10) {
          told = true;
          --running;
          throw std::runtime_error("band");
        }
        ++ran;
        --running;
      };
      auto poll = [&] {
        if (++polls < 4 || how == TStop::BandThrows) return true;
        told = true;
        if (how == TStop::PollThrows) throw std::logic_error("poll");
        return false;
      };
      bool all = false;
      try {
        all = pool.ParallelForPolled(0, kBands, 1, body, poll, milliseconds(0));
        EXPECT_EQ(how, TStop::Refuse);
        EXPECT_FALSE(all);
      } catch (const std::logic_error&) {
        EXPECT_EQ(how, TStop::PollThrows);
      } catch (const std::runtime_error&) {
        EXPECT_EQ(how, TStop::BandThrows);
      }
      EXPECT_EQ(running.load(), 0) << "returned while a band ran";
      EXPECT_TRUE(told.load());
      // A handful of bands may have been handed out when the stop came.
      EXPECT_LT(ran.load(), kBands / 2);
      // The pool serves the next job in full.
      std::atomic<int> sum{0};
      EXPECT_TRUE(pool.ParallelForPolled(
          0, 100, 3,
          [&](int first, int last) {
            for (int i = first; i < last; ++i) sum += i;
          },
          [] { return true; }, milliseconds(1)));
      EXPECT_EQ(sum.load(), 4950);
    }
  }
}

// Work that poll starts on the same pool (a preview the window draws while
// the list fills) runs inline instead of waiting for the running job.
TEST(WorkerPoolPolled, PoolWorkFromPollRunsInline) {
  for (const int threads : {1, 3}) {
    TWorkerPool pool(threads);
    const auto caller = std::this_thread::get_id();
    int nested = 0;
    EXPECT_TRUE(pool.ParallelForPolled(
        0, 50, 1, [](int, int) { std::this_thread::sleep_for(milliseconds(1)); },
        [&] {
          pool.ParallelFor(0, 100, 1, [&](int first, int last) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            nested += last - first;
          });
          return pool.ParallelForPolled(
              0, 10, 1, [&](int first, int last) { nested += last - first; }, [] { return true; },
              milliseconds(0));
        },
        milliseconds(0)));
    EXPECT_GT(nested, 0);
    EXPECT_EQ(nested % 110, 0);
  }
}

}  // namespace
}  // namespace pictavo
