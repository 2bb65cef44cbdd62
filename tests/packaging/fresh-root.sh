# shellcheck shell=sh
# Sourced by the tests that install the packages on a fresh Debian 12 root: fresh_root CACHE_DIR
# MIRROR makes the root once, with debootstrap --variant=minbase, in CACHE_DIR/bookworm, and keeps apt's downloads in CACHE_DIR/archives and lists/ for the next runs.
# It holds CACHE_DIR/lock (file descriptor 9) until the test ends, so that one test at a time
# makes or uses the cache; skip() is the test's own.
fresh_root() {
  mkdir -p "$1/archives/partial" "$1/lists/partial"
  base=$1/bookworm
  exec 9>"$1/lock"
  flock 9
  if [ ! -f "$base.done" ]; then
    rm -rf "$base"
    debootstrap --variant=minbase --cache-dir="$(realpath "$1/archives")" bookworm "$base" \
      "$2" >"$1/debootstrap.log" 2>&1 ||
      { tail -5 "$1/debootstrap.log" >&2; rm -rf "$base"; skip "debootstrap could not make a Debian 12 root from $2"; }
    touch "$base.done"
  fi
}
