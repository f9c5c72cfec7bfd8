#!/usr/bin/env bash
# Runs the seed corpus, then fuzzes for a bounded time. Any crash, leak,
# timeout or undefined behaviour fails.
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

echo "Seed corpus:"
"$fuzzer" "${opts[@]}" -runs=0 "$work/corpus"
echo "Fuzzing for $seconds s:"
if ! "$fuzzer" "${opts[@]}" -max_total_time="$seconds" -print_final_stats=1 "$work/corpus"; then
  echo "The fuzzer found a fault; the input is kept in fuzz/:" >&2
  cp "$work"/artifacts/* "$here/" 2>/dev/null || true
  exit 1
fi
