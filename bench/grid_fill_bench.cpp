// Filling the picture grid from a big folder against `pictavo-cli info` over
// the same files, in the same run: grid_fill_bench FOLDER CLI [PASSES].
// Each pass runs the CLI once (a process of its own, output thrown away) and
// then refreshes the picture list from FOLDER as the window does (default
// picture filters, headers read on the worker pool, the window's hooks every
// 50 ms). Prints the median seconds of both, the median of the pass-by-pass
// ratios, the memory the filled rows hold, and how many reads showing every
// cell of every row makes (scrolling the grid must read no file).
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "pictures/descriptions.h"
#include "pictures/enh_file_list.h"
#include "pictures/picture_collection.h"
#include "pictures/picture_grid.h"
#include "platform/user_interface.h"
#include "platform/worker_pool.h"
#include "settings/window_state.h"

extern char** environ;

namespace {

using TClock = std::chrono::steady_clock;

double Seconds(TClock::time_point start) {
  return std::chrono::duration<double>(TClock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Bytes the allocator has handed out and not got back.
long HeapInUse() {
  const struct mallinfo2 mi = mallinfo2();
  return static_cast<long>(mi.uordblks + mi.hblkhd);
}

// A "Name: value kB" line of /proc/self/status, in bytes.
long StatusBytes(const std::string& key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key + ":", 0) == 0) return std::atol(line.c_str() + key.size() + 1) * 1024;
  }
  return -1;
}

// Starts counting the peak resident size afresh (Linux 4.0 and later).
void ResetPeakRss() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
}

// Read system calls made by this process so far.
long ReadCalls() {
  std::ifstream in("/proc/self/io");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("syscr:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

double CpuSeconds(const struct rusage& u) {
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Processor seconds (user and system, all threads) this process used so far.
double OwnCpuSeconds() {
  struct rusage u {};
  getrusage(RUSAGE_SELF, &u);
  return CpuSeconds(u);
}

// Wall seconds of `cli info FILE...`, its output thrown away; -1 on failure.
// cpu receives the processor seconds the CLI used.
double TimeCli(const std::string& cli, const std::vector<std::string>& files, double* cpu) {
  std::vector<char*> argv;
  std::string info = "info";
  argv.push_back(const_cast<char*>(cli.c_str()));
  argv.push_back(info.data());
  for (const auto& f : files) argv.push_back(const_cast<char*>(f.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = TClock::now();
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, cli.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return -1;
  }
  const double seconds = Seconds(start);
  if (cpu) *cpu = CpuSeconds(usage);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: grid_fill_bench FOLDER CLI [PASSES]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const std::string cli = argv[2];
  const int passes = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;

  pictavo::TWindowState state;
  state.vclShellTree = folder;
  state.cbxIncludeSubFolders = false;
  const std::string filters = state.cmbFileFilters;
  const std::vector<std::string> files =
      pictavo::TEnhFileList(folder, filters, false, pictavo::TFileListSort::FullName, nullptr)
          .FullPaths();
  if (files.empty()) {
    std::fprintf(stderr, "grid_fill_bench: no pictures in %s\n", folder.c_str());
    return 1;
  }

  // THREADS=n in the environment: a worker pool of n threads (default: one
  // per core).
  if (const char* threads = std::getenv("THREADS"))
    pictavo::SetDefaultWorkerThreads(std::atoi(threads));
  std::printf("threads:          %d\n", pictavo::DefaultWorkerPool().ThreadCount());
  pictavo::TSilentUserInterface ui;
  pictavo::TFileDescriptions store;
  const long heap_empty = HeapInUse();
  const long rss_empty = StatusBytes("VmRSS");
  pictavo::TPictureGrid grid(state, store);
  pictavo::TPictureCollection collection(grid, state, ui);
  pictavo::TFillHooks hooks;
  int reports = 0;
  hooks.rows_added = [&](int, int) { ++reports; };  // where the window reloads its table
  hooks.cancelled = [] { return false; };

  // One pass of each first, so that both read warm files.
  if (TimeCli(cli, files, nullptr) < 0) {
    std::fprintf(stderr, "grid_fill_bench: %s info failed\n", cli.c_str());
    return 1;
  }
  ResetPeakRss();
  collection.RefreshPictureList(folder, filters, "", hooks);
  const long rss_peak = StatusBytes("VmHWM");
  const long heap_filled = HeapInUse();
  const long rss_filled = StatusBytes("VmRSS");
  const int rows = grid.List().RowCount();

  std::vector<double> cli_s, fill_s, ratios, listing_s, cli_cpu, fill_cpu;
  for (int pass = 0; pass < passes; ++pass) {
    double cpu = 0;
    const double c = TimeCli(cli, files, &cpu);
    cli_cpu.push_back(cpu);
    auto start = TClock::now();
    const double cpu_start = OwnCpuSeconds();
    collection.RefreshPictureList(folder, filters, "", hooks);
    fill_cpu.push_back(OwnCpuSeconds() - cpu_start);
    const double f = Seconds(start);
    if (c <= 0 || grid.List().RowCount() != rows) return 1;
    cli_s.push_back(c);
    fill_s.push_back(f);
    ratios.push_back(f / c);
    // The folder listing alone, which the fill starts with.
    start = TClock::now();
    pictavo::TEnhFileList(folder, filters, false, pictavo::TFileListSort::FullName, &ui);
    listing_s.push_back(Seconds(start));
  }

  // Showing every cell of every row, as scrolling from top to bottom does
  // (after one row: the first date shown reads the time zone once).
  const pictavo::TPictureList& list = grid.List();
  for (int c = 1; c <= static_cast<int>(list.Columns().size()); ++c) list.CellText(0, c);
  const long reads_idle = ReadCalls();
  const long reads_before = ReadCalls();
  size_t text_bytes = 0;
  for (int r = 0; r < list.RowCount(); ++r) {
    for (int c = 1; c <= static_cast<int>(list.Columns().size()); ++c) {
      text_bytes += list.CellText(r, c).size();
    }
  }
  const long reads_after = ReadCalls();
  const long scroll_reads = (reads_after - reads_before) - (reads_before - reads_idle);

  long valid = 0;
  for (int r = 0; r < list.RowCount(); ++r) valid += list.Row(r).fldImageWidth > 0;

  const double per_row = static_cast<double>(heap_filled - heap_empty) / rows;
  std::printf("files:            %zu (%d rows, %ld with dimensions)\n", files.size(), rows, valid);
  std::printf("pictavo-cli info: %.4fs (median of %d)\n", Median(cli_s), passes);
  std::printf("grid fill:        %.4fs (median of %d; %d row reports a fill)\n", Median(fill_s),
              passes, reports / (passes + 1));
  std::printf("  of it listing:  %.4fs (median)\n", Median(listing_s));
  std::printf("ratio:            %.2f (median of pass ratios; target at most 1.5)\n",
              Median(ratios));
  std::printf("processor time:   %.4fs the CLI, %.4fs the fill (medians, all threads)\n",
              Median(cli_cpu), Median(fill_cpu));
  std::printf("model heap:       %.1f MB held after the fill, %.0f bytes a row\n",
              (heap_filled - heap_empty) / 1e6, per_row);
  std::printf("resident:         +%.1f MB after the fill, +%.1f MB at the peak (target < 100 MB)\n",
              (rss_filled - rss_empty) / 1e6, (rss_peak - rss_empty) / 1e6);
  std::printf("scrolling:        %ld reads for %zu bytes of cell text (must be 0)\n", scroll_reads,
              text_bytes);
  return 0;
}
