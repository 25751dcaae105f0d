#!/usr/bin/env bash
# run-lighthouse.sh - Lighthouse scores of the sample album built with the
# template Default: the contents page and a picture page, in Lighthouse's
# mobile emulation, served over a local HTTP server.
#
#   bench/run-lighthouse.sh [PAGE...]
#
#   PAGE   pages of the album to measure (default: index1.html glacier.html)
#
# Prints one line per page with the four category scores (0 to 100).
# Targets: 100 in accessibility, best practices and SEO, at least 98 in
# performance. Needs chromium, python3 and npx (Lighthouse is fetched from the
# npm registry at the pinned version below). Environment: PICTAVO_CLI (default
# out/release/bin/pictavo-cli, else out/dev/bin/pictavo-cli), KEEP=DIR keeps the
# album and the JSON reports in DIR. Not part of the test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
LIGHTHOUSE_VERSION=13.6.0

cli=${PICTAVO_CLI:-}
if [ -z "$cli" ]; then
  for c in out/release/bin/pictavo-cli out/dev/bin/pictavo-cli; do
    if [ -x "$c" ]; then cli=$c; break; fi
  done
fi
[ -n "$cli" ] && [ -x "$cli" ] || { echo "no pictavo-cli: build it first" >&2; exit 2; }
chrome=$(command -v chromium || command -v chromium-browser || true)
[ -n "$chrome" ] || { echo "no chromium installed" >&2; exit 2; }
command -v npx >/dev/null || { echo "no npx installed" >&2; exit 2; }

pages=("$@")
((${#pages[@]})) || pages=(index1.html glacier.html)

scratch=$(mktemp -d)
server=""
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; fi
  if [ -n "${KEEP:-}" ]; then mkdir -p "$KEEP" && cp -r "$scratch"/album "$scratch"/*.json "$KEEP"/ 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

# The sample album, with a base folder of its own.
mkdir -p "$scratch/base"
printf '[Options]\nBaseFolder=%s\n' "$scratch/base" >"$scratch/pictavo.ini"
"$cli" build --ini "$scratch/pictavo.ini" --album "$PWD/data/Settings/Demo Default.alb" \
  "Settings.OutputDir=$scratch/album" </dev/null >"$scratch/build.log"

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$scratch/album" >/dev/null 2>&1 &
server=$!
for _ in $(seq 50); do
  python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/')" 2>/dev/null && break
  sleep 0.1
done

flags="--headless=new --disable-gpu"
if [ "$(id -u)" = 0 ]; then flags="$flags --no-sandbox"; fi

printf '%-28s %11s %13s %14s %5s\n' page performance accessibility best-practices seo
for page in "${pages[@]}"; do
  url="http://127.0.0.1:$port/$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1]))' "$page")"
  report="$scratch/$(basename "$page" .html | tr ' ' _).json"
  CHROME_PATH="$chrome" npx -y "lighthouse@$LIGHTHOUSE_VERSION" "$url" --quiet \
    --form-factor=mobile --chrome-flags="$flags" --output=json --output-path="$report" \
    --only-categories=performance,accessibility,best-practices,seo >/dev/null 2>"$scratch/lighthouse.err" ||
    { cat "$scratch/lighthouse.err" >&2; exit 1; }
  python3 - "$report" "$page" <<'EOF'
import json, sys
report = json.load(open(sys.argv[1]))
cats = report["categories"]
score = lambda k: "-" if cats[k]["score"] is None else str(round(cats[k]["score"] * 100))
print(f"{sys.argv[2]:<28} {score('performance'):>11} {score('accessibility'):>13} "
      f"{score('best-practices'):>14} {score('seo'):>5}")
# What kept a category below 100.
for key, cat in cats.items():
    for ref in cat["auditRefs"]:
        audit = report["audits"][ref["id"]]
        if ref["weight"] > 0 and audit["score"] is not None and audit["score"] < 1:
            print(f"    {key}: {ref['id']} ({audit['score']}) {audit.get('displayValue', '')}")
EOF
done
