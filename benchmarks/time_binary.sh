#!/usr/bin/env bash
# Times the tensavg binary on a large generated collection against `wc -l` on
# the same file, in the same run, and prints the figures and their ratios.
#
#   benchmarks/time_binary.sh [BUILD_DIR]      (default: build)
#
# Environment: SITES (960), SAMPLES (200), RUNS (best of, 10), LOADS (pairs of
# site loads for the first/last comparison, 20).
#
# Informative only: it always exits 0. Wall times are the best of RUNS runs
# (bash's EPOCHREALTIME, microsecond resolution); peak memory is GNU time's %M
# (maximum resident set size), so the `time` package must be installed for it.
set -u

BUILD=${1:-build}
SITES=${SITES:-960}
SAMPLES=${SAMPLES:-200}
RUNS=${RUNS:-10}
LOADS=${LOADS:-20}
TENSAVG=$BUILD/tensavg
GENERATOR=$BUILD/gencollection

for exe in "$TENSAVG" "$GENERATOR"; do
  if [ ! -x "$exe" ]; then
    echo "time_binary: $exe not found; build the tensavg and gencollection targets first"
    exit 0
  fi
done
GNU_TIME=/usr/bin/time
if ! "$GNU_TIME" -f %M true >/dev/null 2>&1; then
  GNU_TIME=
  echo "time_binary: GNU time not found (install the 'time' package); peak memory is skipped"
fi

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
BIG=$WORK/big.dat
SMALL=$WORK/small.dat
"$GENERATOR" --sites "$SITES" --samples "$SAMPLES" --seed 1 --out "$BIG"
"$GENERATOR" --sites 3 --samples "$SAMPLES" --seed 1 --out "$SMALL"
cat "$BIG" "$SMALL" >/dev/null  # both files in the page cache before timing

# best_seconds CMD...: the smallest wall time of RUNS runs, in seconds, taken
# with bash's microsecond clock.
best_seconds() {
  local best= t start
  for ((i = 0; i < RUNS; i++)); do
    start=$EPOCHREALTIME
    "$@" >/dev/null 2>&1
    t=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.4f", b - a }')
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  echo "$best"
}

# peak_kb CMD...: maximum resident set size in KB, or "n/a".
peak_kb() {
  if [ -z "$GNU_TIME" ]; then echo n/a; return; fi
  "$GNU_TIME" -f %M -o "$WORK/peak" "$@" >/dev/null 2>&1
  tail -n 1 "$WORK/peak"
}

# keys_repeated "A B" N: the two keys N times.
keys_repeated() {
  local keys= i
  for ((i = 0; i < $2; i++)); do keys+="$1 "; done
  echo "${keys% }"
}

# verdict VALUE LIMIT: "within" when VALUE <= LIMIT.
verdict() {
  awk -v v="$1" -v l="$2" 'BEGIN {
    if (v == "n/a" || l == "n/a") print "n/a"; else if (v <= l) print "within"; else print "MISSED" }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "n/a" || b == "n/a" || b <= 0) print "n/a"; else printf "%.2f", a / b }'; }
minus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a - b }'; }

FAR=$(keys_repeated "End Left" "$LOADS")
NEAR=$(keys_repeated "Right Left" "$LOADS")

t_wc=$(best_seconds wc -l "$BIG")
t_report=$(best_seconds "$TENSAVG" --report "$BIG")
t_start=$(best_seconds "$TENSAVG" --keys "" --text /dev/null "$BIG")
t_far=$(best_seconds "$TENSAVG" --keys "$FAR" --text /dev/null "$BIG")
t_near=$(best_seconds "$TENSAVG" --keys "$NEAR" --text /dev/null "$BIG")
load_far=$(minus "$t_far" "$t_start")
load_near=$(minus "$t_near" "$t_start")

m_report_big=$(peak_kb "$TENSAVG" --report "$BIG")
m_report_small=$(peak_kb "$TENSAVG" --report "$SMALL")
m_last_big=$(peak_kb "$TENSAVG" --keys End --text /dev/null "$BIG")
m_last_small=$(peak_kb "$TENSAVG" --keys End --text /dev/null "$SMALL")

r_report=$(ratio "$t_report" "$t_wc")
r_start=$(ratio "$t_start" "$t_wc")
r_load=$(ratio "$load_far" "$load_near")
r_m_report=$(ratio "$m_report_big" "$m_report_small")
r_m_last=$(ratio "$m_last_big" "$m_last_small")

size=$(wc -c <"$BIG")
lines=$(wc -l <"$BIG")
echo
echo "Collection: $SITES sites x $SAMPLES samples, $size bytes, $lines lines (best of $RUNS runs)"
echo
printf '%-44s %10s\n' "wc -l" "${t_wc} s"
printf '%-44s %10s\n' "tensavg --report" "${t_report} s"
printf '%-44s %10s\n' "start-up (index, first site, one pass)" "${t_start} s"
printf '%-44s %10s\n' "$((2 * LOADS)) loads near the end (End/Left)" "${load_far} s"
printf '%-44s %10s\n' "$((2 * LOADS)) loads near the start (Right/Left)" "${load_near} s"
printf '%-44s %10s\n' "peak memory, --report, $SITES sites" "$m_report_big KB"
printf '%-44s %10s\n' "peak memory, --report, 3 sites" "$m_report_small KB"
printf '%-44s %10s\n' "peak memory, last site, $SITES sites" "$m_last_big KB"
printf '%-44s %10s\n' "peak memory, last site, 3 sites" "$m_last_small KB"
echo
printf '%-44s %8s  (target <= %s: %s)\n' "--report / wc -l" "$r_report" 10 "$(verdict "$r_report" 10)"
printf '%-44s %8s  (target <= %s: %s)\n' "start-up / wc -l" "$r_start" 3 "$(verdict "$r_start" 3)"
printf '%-44s %8s  (target <= %s: %s)\n' "last-site loads / first-site loads" "$r_load" 2 "$(verdict "$r_load" 2)"
printf '%-44s %8s  (target <= %s: %s)\n' "--report memory, $SITES / 3 sites" "$r_m_report" 1.5 "$(verdict "$r_m_report" 1.5)"
printf '%-44s %8s  (target <= %s: %s)\n' "last-site memory, $SITES / 3 sites" "$r_m_last" 1.5 "$(verdict "$r_m_last" 1.5)"
exit 0
