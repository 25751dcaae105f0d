#!/usr/bin/env python3
"""responsive_bytes.py - the bytes a browser transfers to show every page of a built album.

    bench/responsive_bytes.py [--viewport 1280] [--dpr 1] [--no-webp] [--verbose] ALBUM [ALBUM...]

For each ALBUM folder (a built album) it prints one line: the album, the pages, the
distinct files loaded, the bytes of the pages and the bytes of the pictures. With
two albums it also prints the ratio of the second's total to the first's.

The browser model (a desktop window of --viewport CSS pixels at --dpr device pixels
per CSS pixel that shows WebP, with a cache for the whole album):
  - every page (*.html, *.htm) of the album is visited once; its own bytes count;
  - a page loads the pictures of its <img> elements (lazy ones too: the visitor
    scrolls through the page), the stylesheets of <link rel="stylesheet"> and the
    scripts of <script src>; data-* attributes (the viewer's pictures, loaded only
    when a picture is opened) are not loads;
  - in a <picture>, the first <source> whose type the browser shows (WebP and JPEG
    with WebP on, JPEG only with --no-webp) and whose media matches gives the
    srcset; without one, the <img>'s srcset, else its src;
  - from a srcset: with width descriptors, the slot width is the first entry of
    `sizes` whose media condition holds (100vw when there is none), and the
    narrowest candidate at least slot x dpr pixels wide is taken (the widest when
    none is); with density descriptors, the lowest density >= dpr (the highest
    when none is); a bare URL is 1x;
  - each file is counted once per album, whichever page loads it first;
  - addresses outside the album (http:, data:, ...) are not counted.
"""

import argparse
import html.parser
import os
import re
import sys
import urllib.parse

ROOT_FONT_PX = 16.0


def length_px(text, viewport):
    """A CSS length of a sizes entry or media condition in CSS pixels (None: unknown)."""
    m = re.fullmatch(r"\s*([0-9]*\.?[0-9]+)\s*(px|vw|rem|em)?\s*", text)
    if not m:
        calc = re.fullmatch(r"\s*calc\((.*)\)\s*", text)
        if calc:
            # calc(A - B) / calc(A + B) of two simple lengths.
            parts = re.fullmatch(r"(.+?)\s+([-+])\s+(.+)", calc.group(1))
            if parts:
                a, b = length_px(parts.group(1), viewport), length_px(parts.group(3), viewport)
                if a is not None and b is not None:
                    return a - b if parts.group(2) == "-" else a + b
        return None
    value, unit = float(m.group(1)), m.group(2) or "px"
    if unit == "vw":
        return value * viewport / 100.0
    if unit in ("rem", "em"):
        return value * ROOT_FONT_PX
    return value


def media_matches(condition, viewport, dpr):
    """A media condition of (min-width: L), (max-width: L) and resolution terms joined by
    "and"; anything else is taken as not matching."""
    condition = condition.strip()
    if not condition:
        return True
    for term in re.split(r"\s+and\s+", condition):
        m = re.fullmatch(r"\(\s*(min|max)-(width|resolution)\s*:\s*([^)]*)\)", term.strip())
        if not m:
            return False
        kind, feature, value = m.groups()
        if feature == "width":
            limit = length_px(value, viewport)
            actual = viewport
        else:
            r = re.fullmatch(r"\s*([0-9]*\.?[0-9]+)\s*(dppx|x|dpi)\s*", value)
            if not r:
                return False
            limit = float(r.group(1)) / (96.0 if r.group(2) == "dpi" else 1.0)
            actual = dpr
        if limit is None:
            return False
        if (kind == "min" and actual < limit) or (kind == "max" and actual > limit):
            return False
    return True


def slot_width(sizes, viewport, dpr):
    if not sizes:
        return float(viewport)
    for entry in sizes.split(","):
        entry = entry.strip()
        if not entry:
            continue
        # The length is the last token (or calc(...)); what comes before is the media.
        m = re.fullmatch(r"(.*?)\s*((?:calc\(.*\))|[^\s()]+)", entry)
        if not m:
            continue
        media, length = m.group(1), m.group(2)
        if media and not media_matches(media, viewport, dpr):
            continue
        px = length_px(length, viewport)
        if px is not None:
            return px
    return float(viewport)


def parse_srcset(srcset):
    """[(url, kind, value)] with kind "w" or "x"."""
    out = []
    # The album's addresses carry commas as %2C, so a comma always ends a candidate.
    for item in srcset.split(","):
        parts = item.strip().split()
        if not parts:
            continue
        url, descriptor = parts[0], (parts[1] if len(parts) > 1 else "1x")
        m = re.fullmatch(r"([0-9]*\.?[0-9]+)([wx])", descriptor)
        if not m:
            continue
        out.append((url, m.group(2), float(m.group(1))))
    return out


def pick(srcset, sizes, viewport, dpr):
    candidates = parse_srcset(srcset)
    if not candidates:
        return None
    if any(kind == "w" for _, kind, _ in candidates):
        slot = slot_width(sizes, viewport, dpr)
        needed = slot * dpr
        widths = sorted(((v, u) for u, k, v in candidates if k == "w"))
        for width, url in widths:
            if width >= needed:
                return url
        return widths[-1][1]
    dens = sorted(((v, u) for u, _, v in candidates))
    for density, url in dens:
        if density >= dpr:
            return url
    return dens[-1][1]


class PageLoads(html.parser.HTMLParser):
    def __init__(self, viewport, dpr, webp):
        super().__init__(convert_charrefs=True)
        self.viewport, self.dpr, self.webp = viewport, dpr, webp
        self.loads = []
        self.picture_depth = 0
        self.picture_choice = None  # the srcset/sizes of the chosen <source>

    def shows(self, mime):
        if not mime:
            return True
        mime = mime.strip().lower()
        return mime in ("image/jpeg", "image/png", "image/gif") or (self.webp and mime == "image/webp")

    def handle_starttag(self, tag, attrs):
        a = {k: (v or "") for k, v in attrs}
        if tag == "picture":
            self.picture_depth += 1
            self.picture_choice = None
        elif tag == "source" and self.picture_depth and self.picture_choice is None:
            if self.shows(a.get("type")) and media_matches(a.get("media", ""), self.viewport, self.dpr):
                if a.get("srcset"):
                    self.picture_choice = (a["srcset"], a.get("sizes", ""))
        elif tag == "img":
            url = None
            if self.picture_depth and self.picture_choice is not None:
                url = pick(self.picture_choice[0], self.picture_choice[1], self.viewport, self.dpr)
            if url is None and a.get("srcset"):
                url = pick(a["srcset"], a.get("sizes", ""), self.viewport, self.dpr)
            if url is None:
                url = a.get("src") or None
            if url:
                self.loads.append(url)
        elif tag == "link" and "stylesheet" in a.get("rel", "").lower().split() and a.get("href"):
            self.loads.append(a["href"])
        elif tag == "script" and a.get("src"):
            self.loads.append(a["src"])

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)

    def handle_endtag(self, tag):
        if tag == "picture" and self.picture_depth:
            self.picture_depth -= 1
            self.picture_choice = None


def local_file(page, url, album):
    """The file of the album a page's address names, or None."""
    parsed = urllib.parse.urlsplit(url)
    if parsed.scheme or parsed.netloc or not parsed.path:
        return None
    path = urllib.parse.unquote(parsed.path)
    base = album if path.startswith("/") else os.path.dirname(page)
    full = os.path.realpath(os.path.join(base, path.lstrip("/")))
    root = os.path.realpath(album)
    if not (full == root or full.startswith(root + os.sep)) or not os.path.isfile(full):
        return None
    return full


def measure(album, viewport, dpr, webp, verbose=False):
    pages = []
    for folder, _, files in os.walk(album):
        for name in files:
            if name.lower().endswith((".html", ".htm")):
                pages.append(os.path.join(folder, name))
    pages.sort()
    seen = set()
    page_bytes = asset_bytes = 0
    missing = 0
    for page in pages:
        page_bytes += os.path.getsize(page)
        parser = PageLoads(viewport, dpr, webp)
        with open(page, encoding="utf-8", errors="replace") as f:
            parser.feed(f.read())
        parser.close()
        for url in parser.loads:
            path = local_file(page, url, album)
            if path is None:
                if not re.match(r"^[a-z][a-z0-9+.-]*:", url, re.I):
                    missing += 1
                continue
            if path in seen:
                continue
            seen.add(path)
            asset_bytes += os.path.getsize(path)
            if verbose:
                print(f"  {os.path.relpath(path, album)} {os.path.getsize(path)}", file=sys.stderr)
    return {"pages": len(pages), "files": len(seen), "page_bytes": page_bytes,
            "asset_bytes": asset_bytes, "total": page_bytes + asset_bytes, "missing": missing}


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("albums", nargs="+", metavar="ALBUM")
    ap.add_argument("--viewport", type=float, default=1280)
    ap.add_argument("--dpr", type=float, default=1)
    ap.add_argument("--no-webp", action="store_true", help="a browser that does not show WebP")
    ap.add_argument("--verbose", action="store_true", help="list every file loaded (stderr)")
    args = ap.parse_args()
    results = []
    for album in args.albums:
        if not os.path.isdir(album):
            print(f"responsive_bytes: no album folder {album}", file=sys.stderr)
            return 1
        r = measure(album, args.viewport, args.dpr, not args.no_webp, args.verbose)
        results.append(r)
        note = f"   ({r['missing']} addresses name no file)" if r["missing"] else ""
        print(f"{album}: {r['pages']} pages, {r['files']} files loaded, pages {r['page_bytes']} B"
              f" + pictures and files {r['asset_bytes']} B = {r['total']} B{note}")
    if len(results) == 2 and results[0]["total"] > 0:
        print(f"ratio second / first: {results[1]['total'] / results[0]['total']:.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
