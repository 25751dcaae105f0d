# corpus_lib.sh - what the build benchmarks share; sourced, not run.

# link_first_photos CORPUS COUNT DIR: DIR made anew with symbolic links to the
# first COUNT photos of CORPUS (as ../shared/bench/run-anchors.sh gives them;
# the build follows links into the picture folder).
link_first_photos() {
  local corpus=$1 count=$2 dir=$3 f
  rm -rf "$dir"
  mkdir -p "$dir"
  find "$corpus" -maxdepth 1 -name 'img_*' | sort | head -n "$count" | while read -r f; do
    ln -s "$(readlink -f "$f")" "$dir/$(basename "$f")"
  done
}
