#!/usr/bin/env python3
"""perf_shares.py - where a profiled album build spends its CPU time.

    perf script -F comm,tid,time,ip,sym,dso -i perf.data | bench/perf_shares.py [--freq HZ]
        [--bin MS] [--comm NAME]

Reads the samples (with call chains, best recorded with --call-graph dwarf so that the
frames inside the system's image libraries are unwound too) and prints:
  1. the share of each stage of the build: every sample goes to the innermost frame of its
     chain that names a stage (the JPEG decoder, the resampler, ...), so a page fault in a
     memset inside the decoder counts as decoding;
  2. the top functions by self time (the leaf frame) and by inclusive time (every frame
     of the chain, once per sample);
  3. a timeline in bins: how many cores the program kept busy, how busy each thread was
     and what it was doing; the serial phases (one thread working while the others wait)
     at the start and the end, told apart from contention (other programs took a core).
Samples of other programs (the shell of the bench script) are counted apart.
"""
import argparse
import bisect
import collections
import re
import sys

# Stage patterns, tried on every frame from the leaf up; the first frame that matches
# one decides. Order within the list matters only for a frame that matches two.
STAGES = [
    ("decode JPEG", re.compile(r"DecodeJpeg|TJpegDecoder|jpeg_read_|jpeg_start_decompress|"
                               r"jpeg_finish_decompress|jpeg_read_header")),
    ("decode PNG", re.compile(r"DecodePng|png_read|png_process|inflate")),
    ("encode JPEG", re.compile(r"EncodeJpeg|jpeg_write_|jpeg_start_compress|"
                               r"jpeg_finish_compress")),
    ("encode other", re.compile(r"EncodeImage|EncodePng|png_write|deflate")),
    ("resample", re.compile(r"pictavo::Resample|FilterRows4|InterleaveRows|AddScaledRow|"
                            r"PackRow|MakeWeights|TakeLane")),
    ("sharpen/turn/alpha", re.compile(r"pictavo::Sharpen|pictavo::Rotate|ComposeKeptAlpha|"
                                      r"AdjustBrightness|AdjustContrast")),
    ("metadata (EXIF, markers, headers)", re.compile(
        r"Exif|KeptMarkers|PublishedJpeg|StripJpegLocation|ReadJpegMarkers|GetImageInfo|"
        r"ReadImageHeader|ReadJpegHeader|NeedsTurning|JpegOrientation")),
    ("product records", re.compile(r"TProductManifest|IsFreshProduct|ProductSettings|"
                                   r"IsUpToDate")),
    ("read source file", re.compile(r"ReadRegularFile|ReadFileBytes|TryReadFileBytes|ReadUpTo")),
    ("write output file", re.compile(r"WriteFileAtomic|CopyFileAtomic|CopyPictureToAlbum")),
    ("raster copies (MakeOutputs)", re.compile(r"pictavo::MakeOutputs|pictavo::FinishSource")),
    ("decode: raster allocation (DecodeImage)", re.compile(r"pictavo::DecodeImage")),
    ("pages (merge, write, links)", re.compile(
        r"MergePages|SavePageText|CompileTemplate|ScanHtmlLinks|CollectAlbumFiles|"
        r"CutBodySections|ScanCssLinks|PageEvent|TProgressLog")),
    ("names and planning", re.compile(r"AssignDestinationNames|AssignPictureNames|"
                                      r"PlanOutput|DestinationName|TImageObj::TImageObj")),
    ("picture list (read folder)", re.compile(r"PictureCollection|TPictureList|ReadPictures|"
                                              r"picture_collection|ImageInfo")),
    ("worker pool (wait, hand-out)", re.compile(r"TWorkerPool")),
    ("start-up (loader, settings)", re.compile(r"_dl_|ld-linux|LoadSettings|IniFile|"
                                               r"TIniFile|__libc_start_main|_start\b")),
]


def stage_of(frames):
    for sym, _dso in frames:
        for name, pattern in STAGES:
            if pattern.search(sym):
                return name
    return "other"


def short(sym, dso):
    if sym == "[unknown]" or not sym:
        return "[%s]" % dso.rsplit("/", 1)[-1]
    sym = sym.replace("(anonymous namespace)::", "")
    sym = re.sub(r"\(.*$", "", sym)  # no argument lists
    sym = re.sub(r"std::_Function_handler<void \(int, int\), ", "", sym)
    return sym[:90]


def read_samples(stream, comm_wanted):
    head = re.compile(r"^(\S.*?)\s+(\d+)\s+([\d.]+):\s*$")
    frame = re.compile(r"^\s+([0-9a-f]+)\s+(.*?)\s+\((.*)\)\s*$")
    sample = None
    for line in stream:
        m = head.match(line)
        if m:
            if sample:
                yield sample
            sample = {"comm": m.group(1), "tid": int(m.group(2)), "time": float(m.group(3)),
                      "frames": []}
            continue
        m = frame.match(line)
        if m and sample is not None:
            sample["frames"].append((m.group(2), m.group(3)))
    if sample:
        yield sample


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--freq", type=float, default=999.0, help="perf record -F")
    ap.add_argument("--bin", type=float, default=100.0, help="timeline bin, ms")
    ap.add_argument("--comm", default="pictavo-cli")
    ap.add_argument("--top", type=int, default=20)
    args = ap.parse_args()

    own = []
    others = collections.Counter()
    for s in read_samples(sys.stdin, args.comm):
        if s["comm"] == args.comm[:15]:
            own.append(s)
        else:
            others[s["comm"]] += 1
    if not own:
        print("perf_shares: no samples of", args.comm, file=sys.stderr)
        return 1
    period = 1.0 / args.freq
    n = len(own)

    stages = collections.Counter()
    self_t = collections.Counter()
    incl_t = collections.Counter()
    for s in own:
        s["stage"] = stage_of(s["frames"])
    # The hand-written SIMD code of the image libraries has no unwind tables: a sample
    # there often has no caller. It gets the stage of the nearest sample of the same
    # thread with a known stage (a thread decodes or encodes one picture for many
    # milliseconds), when one lies within 20 ms.
    by_thread = collections.defaultdict(list)
    for s in own:
        by_thread[s["tid"]].append(s)
    guessed = 0
    for samples in by_thread.values():
        known = [s for s in samples if s["stage"] != "other"]
        times = [s["time"] for s in known]
        for s in samples:
            if s["stage"] != "other" or not s["frames"]:
                continue
            if not re.search(r"libjpeg|libpng|libz", s["frames"][0][1]):
                continue
            if any("pictavo" in f[0] for f in s["frames"]):
                continue
            i = bisect.bisect_left(times, s["time"])
            best = None
            for j in (i - 1, i):
                if 0 <= j < len(known) and abs(times[j] - s["time"]) <= 0.02:
                    if best is None or abs(times[j] - s["time"]) < abs(best["time"] - s["time"]):
                        best = known[j]
            if best is not None:
                s["stage"] = best["stage"]
                guessed += 1
    for s in own:
        stages[s["stage"]] += 1
        if s["frames"]:
            self_t[short(*s["frames"][0])] += 1
        seen = set()
        for f in s["frames"]:
            k = short(*f)
            if k not in seen:
                seen.add(k)
                incl_t[k] += 1

    t0 = min(s["time"] for s in own)
    t1 = max(s["time"] for s in own)
    wall = t1 - t0 + period
    print("%s: %d samples = %.2f CPU s over %.2f s (%.2f cores busy on average); "
          "other programs %.2f CPU s (%s)" %
          (args.comm, n, n * period, wall, n * period / wall, sum(others.values()) * period,
           ", ".join("%s %d" % kv for kv in others.most_common(4))))
    print("\n## Stages (innermost stage frame of each sample; %d library samples without "
          "callers placed by their thread's neighbours)" % guessed)
    for name, c in stages.most_common():
        print("  %5.1f %%  %5.2f s  %s" % (100.0 * c / n, c * period, name))
    for name in ("other", "worker pool (wait, hand-out)"):
        pairs = collections.Counter()
        for s in own:
            if s["stage"] != name or not s["frames"]:
                continue
            caller = next((short(*f) for f in s["frames"][1:] if "pictavo::" in f[0]), "-")
            pairs["%s <- %s" % (short(*s["frames"][0]), caller)] += 1
        if pairs:
            print("  in %s: %s" % (name, "; ".join(
                "%s %.1f%%" % (k, 100.0 * v / n) for k, v in pairs.most_common(6))))
    print("\n## Top functions, self")
    for name, c in self_t.most_common(args.top):
        print("  %5.1f %%  %s" % (100.0 * c / n, name))
    print("\n## Top functions, inclusive")
    for name, c in incl_t.most_common(args.top + 15):
        print("  %5.1f %%  %s" % (100.0 * c / n, name))

    # Timeline. A bin where the threads together ran less than two cores' worth is
    # either serial (one thread ran, the others waited) or contended (other programs
    # took a core: the threads share one). Per-thread busy time tells them apart.
    width = args.bin / 1000.0
    bins = int(wall / width) + 1
    per_bin = width * args.freq
    busy = [collections.Counter() for _ in range(bins)]
    what = [collections.Counter() for _ in range(bins)]
    for s in own:
        b = int((s["time"] - t0) / width)
        busy[b][s["tid"]] += 1
        what[b][s["stage"]] += 1
    print("\n## Timeline (bins of %g ms; cores busy = the threads' busy time added; "
          "each thread's share; main stages)" % args.bin)

    def serial(b):
        shares = sorted((c / per_bin for c in busy[b].values()), reverse=True)
        return len(shares) < 2 or shares[1] < 0.2

    for b in range(bins):
        total = sum(busy[b].values())
        threads = " ".join("%.2f" % (c / per_bin) for _, c in busy[b].most_common(3))
        top = ", ".join("%s %d%%" % (k, 100 * v // max(1, total))
                        for k, v in what[b].most_common(2))
        print("  %6.2f s  %4.2f  [%s]%s  %s" % (b * width, total / per_bin, threads,
                                              "  serial" if serial(b) else "", top))
    lead = 0
    while lead < bins and serial(lead):
        lead += 1
    trail = 0
    while trail < bins - lead and serial(bins - 1 - trail):
        trail += 1
    n_serial = sum(1 for b in range(bins) if serial(b))
    contended = sum(1 for b in range(bins)
                    if not serial(b) and sum(busy[b].values()) / per_bin < 1.5)
    print("\nserial (one thread working): first %.2f s, last %.2f s, %.2f s in all; "
          "contended (threads sharing a core with other programs): %.2f s; "
          "idle core-seconds: %.2f of %.2f" %
          (lead * width, trail * width, n_serial * width, contended * width,
           2 * wall - n * period, 2 * wall))
    return 0


if __name__ == "__main__":
    sys.exit(main())
