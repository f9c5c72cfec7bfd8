#!/usr/bin/env bash
# Runs the seed corpus, then fuzzes for a bounded time. Any crash, leak,
# timeout or undefined behaviour fails. The corpus is copied, so the run
# leaves nothing behind but a failing input, kept in fuzz/.
#
#   fuzz/run_fuzz.sh FUZZER [SECONDS] [CORPUS]   (CORPUS: a folder of fuzz/)
#
# A long campaign is run by hand instead (see README.md).
set -euo pipefail
fuzzer=${1:?usage: run_fuzz.sh FUZZER [SECONDS] [CORPUS]}
seconds=${2:-60}
corpus=${3:-corpus}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$here/$corpus" "$work/corpus"
mkdir -p "$work/artifacts"
opts=(-timeout=10 -rss_limit_mb=2048 -max_len=8192 -artifact_prefix="$work/artifacts/")
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

echo "$(basename "$fuzzer"): seed corpus"
"$fuzzer" "${opts[@]}" -runs=0 "$work/corpus"
echo "$(basename "$fuzzer"): fuzzing for $seconds s"
if ! "$fuzzer" "${opts[@]}" -max_total_time="$seconds" -print_final_stats=1 "$work/corpus"; then
  echo "The fuzzer found a fault; the input is kept in fuzz/:" >&2
  cp "$work"/artifacts/* "$here/" 2>/dev/null || true
  ls "$here"/crash-* "$here"/leak-* "$here"/timeout-* "$here"/oom-* 2>/dev/null >&2 || true
  exit 1
fi
