#!/usr/bin/env bash
# Times the tensavg binary on a large generated collection against `wc -l` on
# the same file on one core, in the same run, and prints the figures, their
# ratios and the goals they are held to:
#   --report on 1 core, 2 cores and all cores (taskset), each / wc -l;
#   the CPU time of --report (user + sys);
#   a headless one-site run to a PNG, whole process, on 1 core, and the PNG
#   write alone (the net benchmark, Google Benchmark);
#   when tensavg_process_time is built, the one-site PNG run again under that
#   fork-and-exec timer, with --help and `true` under it as a floor;
#   start-up on 1 core / wc -l; the threads started under taskset -c 0;
#   peak memory on a large and a small file, and site loads near the end and
#   near the start;
#   --report on all cores on each of the field's formats (genformats: a file of
#   about 20 MB of each, sites of SAMPLES specimens) against --report on the
#   same specimens as a collection file, and their peak memory.
#
#   benchmarks/time_binary.sh [BUILD_DIR]      (default: build)
#
# Environment: SITES (960), SAMPLES (200), RUNS (best of, 10), LOADS (pairs of
# site loads for the first/last comparison, 20), FORMAT_MB (20: the size of
# each format's file) or FORMAT_SITES (sites of each format's file).
#
# Informative only: it always exits 0. Wall times are the best of RUNS runs
# (bash's EPOCHREALTIME, microsecond resolution; bash's fork and taskset's own
# start are inside them, about 2 ms, which the fork-and-exec timer leaves out:
# it pins itself to CPU 0 and times fork to exit); CPU times are bash's `time`
# (getrusage of the child); peak memory is GNU time's %M (maximum resident set
# size), so the `time` package must be installed for it.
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
ONE=$WORK/one.dat
"$GENERATOR" --sites "$SITES" --samples "$SAMPLES" --seed 1 --out "$BIG"
"$GENERATOR" --sites 3 --samples "$SAMPLES" --seed 1 --out "$SMALL"
"$GENERATOR" --sites 1 --samples "$SAMPLES" --seed 1 --out "$ONE"
cat "$BIG" "$SMALL" "$ONE" >/dev/null  # the files in the page cache before timing

CORES=$(nproc)
ONE_CORE=(taskset -c 0)
TWO_CORES=(taskset -c 0,1)
ALL_CORES=(taskset -c "0-$((CORES - 1))")
if ! command -v taskset >/dev/null; then
  echo "time_binary: taskset not found (util-linux); every run uses all cores"
  ONE_CORE=() TWO_CORES=() ALL_CORES=()
fi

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


# cpu_seconds CMD...: the smallest user + sys CPU time of RUNS runs, in seconds.
cpu_seconds() {
  local best= t i
  local TIMEFORMAT='%3U %3S'
  for ((i = 0; i < RUNS; i++)); do
    t=$({ time "$@" >/dev/null 2>&1; } 2>&1 | awk '{ printf "%.4f", $1 + $2 }')
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  echo "$best"
}

# most_threads CMD...: the largest thread count seen in /proc while CMD runs,
# read as often as the shell can (a count seen is a lower bound).
most_threads() {
  local pid most=0 line n state
  "$@" >/dev/null 2>&1 &
  pid=$!
  while :; do
    n= state=
    while read -r line; do
      case $line in
        State:*) state=${line#State:} ;;
        Threads:*) n=${line#Threads:} ;;
      esac
    done 2>/dev/null <"/proc/$pid/status" || break
    n=${n//[[:space:]]/}
    if [[ $n =~ ^[0-9]+$ ]] && ((n > most)); then most=$n; fi
    [[ -z $state || $state == *Z* ]] && break
  done
  wait "$pid"
  echo "$most"
}

# net_bench_us NAME: CPU time per iteration of the net benchmark NAME on one
# core, in microseconds (BM_WriteScreenPng: the screen's PNG write alone;
# BM_NetRedraw200: a full redraw of a 200-sample site).
net_bench_us() {
  local bench=$BUILD/benchmarks/tensavg_bench_net
  if [ ! -x "$bench" ]; then echo n/a; return; fi
  "${ONE_CORE[@]}" "$bench" --benchmark_filter="^$1\$" --benchmark_format=csv \
    --benchmark_min_time=0.2 2>/dev/null |
    awk -F, -v name="\"$1\"" '$1 == name {
      f = $5 == "ms" ? 1000 : ($5 == "ns" ? 0.001 : 1); printf "%.0f", $4 * f }'
}
# process_ms CMD...: "BEST MEDIAN" in milliseconds (two decimals) of RUNS runs of CMD on
# CPU 0 under the fork-and-exec timer, or "n/a n/a" when it is not built or
# the command failed.
PROCESS_TIME=$BUILD/benchmarks/tensavg_process_time
process_ms() {
  local out
  if [ -x "$PROCESS_TIME" ] &&
    out=$("$PROCESS_TIME" --cpu 0 --runs "$RUNS" -- "$@" 2>/dev/null); then
    awk '{ printf "%.2f %.2f\n", $2, $5 }' <<<"$out"
  else
    echo n/a n/a
  fi
}
ms() { awk -v a="$1" 'BEGIN { if (a == "n/a") print a; else printf "%.1f", a * 1000 }'; }

FAR=$(keys_repeated "End Left" "$LOADS")
NEAR=$(keys_repeated "Right Left" "$LOADS")

t_wc=$(best_seconds "${ONE_CORE[@]}" wc -l "$BIG")
t_report1=$(best_seconds "${ONE_CORE[@]}" "$TENSAVG" --report "$BIG")
t_report2=$(best_seconds "${TWO_CORES[@]}" "$TENSAVG" --report "$BIG")
t_reportn=$(best_seconds "${ALL_CORES[@]}" "$TENSAVG" --report "$BIG")
c_report=$(cpu_seconds "$TENSAVG" --report "$BIG")
t_png=$(best_seconds "${ONE_CORE[@]}" "$TENSAVG" --keys "" --png "$WORK/one.png" "$ONE")
t_text=$(best_seconds "${ONE_CORE[@]}" "$TENSAVG" --keys "" --text /dev/null "$ONE")
read -r x_png x_png_median < <(process_ms "$TENSAVG" --keys "" --png "$WORK/one.png" "$ONE")
read -r x_help x_help_median < <(process_ms "$TENSAVG" --help)
read -r x_true x_true_median < <(process_ms true)
u_png=$(net_bench_us BM_WriteScreenPng)
u_redraw=$(net_bench_us BM_NetRedraw200)
t_start=$(best_seconds "${ONE_CORE[@]}" "$TENSAVG" --keys "" --text /dev/null "$BIG")
t_far=$(best_seconds "$TENSAVG" --keys "$FAR" --text /dev/null "$BIG")
t_near=$(best_seconds "$TENSAVG" --keys "$NEAR" --text /dev/null "$BIG")
load_far=$(minus "$t_far" "$t_start")
load_near=$(minus "$t_near" "$t_start")
threads1=$(most_threads "${ONE_CORE[@]}" "$TENSAVG" --report "$BIG")
threadsn=$(most_threads "${ALL_CORES[@]}" "$TENSAVG" --report "$BIG")

# Memory against the file's size on one core; on all cores the large file
# also keeps a piece in flight per thread, which the small one never has.
m_report_big=$(peak_kb "${ONE_CORE[@]}" "$TENSAVG" --report "$BIG")
m_report_small=$(peak_kb "${ONE_CORE[@]}" "$TENSAVG" --report "$SMALL")
m_report_big_n=$(peak_kb "${ALL_CORES[@]}" "$TENSAVG" --report "$BIG")
m_report_small_n=$(peak_kb "${ALL_CORES[@]}" "$TENSAVG" --report "$SMALL")
m_last_big=$(peak_kb "${ONE_CORE[@]}" "$TENSAVG" --keys End --text /dev/null "$BIG")
m_last_small=$(peak_kb "${ONE_CORE[@]}" "$TENSAVG" --keys End --text /dev/null "$SMALL")

r_report1=$(ratio "$t_report1" "$t_wc")
r_report2=$(ratio "$t_report2" "$t_wc")
r_reportn=$(ratio "$t_reportn" "$t_wc")
r_start=$(ratio "$t_start" "$t_wc")
r_load=$(ratio "$load_far" "$load_near")
r_m_report=$(ratio "$m_report_big" "$m_report_small")
r_m_last=$(ratio "$m_last_big" "$m_last_small")
r_m_report_n=$(ratio "$m_report_big_n" "$m_report_small_n")
# The all-cores goal holds on a machine of at least 8 cores.
all_goal=3
if ((CORES < 8)); then all_goal=n/a; fi

size=$(wc -c <"$BIG")
lines=$(wc -l <"$BIG")
row() { printf '%-48s %10s\n' "$1" "$2"; }
goal() { printf '%-48s %10s  (goal <= %s: %s)\n' "$1" "$2" "$3" "$(verdict "$2" "$3")"; }
echo
echo "Collection: $SITES sites x $SAMPLES samples, $size bytes, $lines lines; $CORES cores (best of $RUNS runs)"
echo
row "wc -l, 1 core" "$(ms "$t_wc") ms"
row "tensavg --report, 1 core" "$(ms "$t_report1") ms"
row "tensavg --report, 2 cores" "$(ms "$t_report2") ms"
row "tensavg --report, all $CORES cores" "$(ms "$t_reportn") ms"
row "start-up, 1 core (index, first site, one pass)" "$(ms "$t_start") ms"
row "one site to text, whole process, 1 core" "$(ms "$t_text") ms"
if [ -x "$PROCESS_TIME" ]; then
  row "one site to PNG, whole process, 1 core, fork/exec timer" "$x_png ms (median $x_png_median)"
  row "tensavg --help, 1 core, fork/exec timer (floor)" "$x_help ms (median $x_help_median)"
  row "true, 1 core, fork/exec timer (floor)" "$x_true ms (median $x_true_median)"
fi
row "full redraw of a 200-sample site, CPU, 1 core" "${u_redraw:-n/a} us"
row "$((2 * LOADS)) loads near the end (End/Left)" "$(ms "$load_far") ms"
row "$((2 * LOADS)) loads near the start (Right/Left)" "$(ms "$load_near") ms"
row "most threads seen, --report, all cores" "$threadsn"
row "peak memory, --report, $SITES sites, 1 core" "$m_report_big KB"
row "peak memory, --report, 3 sites, 1 core" "$m_report_small KB"
row "peak memory, --report, $SITES sites, all cores" "$m_report_big_n KB"
row "peak memory, --report, 3 sites, all cores" "$m_report_small_n KB ($r_m_report_n)"
row "peak memory, last site, $SITES sites, 1 core" "$m_last_big KB"
row "peak memory, last site, 3 sites, 1 core" "$m_last_small KB"
echo
goal "--report / wc -l, 1 core" "$r_report1" 10
goal "--report / wc -l, 2 cores" "$r_report2" 6
goal "--report / wc -l, all cores" "$r_reportn" "$all_goal"
goal "CPU time of --report, user + sys (ms)" "$(ms "$c_report")" 100
# The process alone is held to the goal where the fork-and-exec timer is
# built; the shell's timing adds bash's fork and taskset's start.
if [ -x "$PROCESS_TIME" ]; then
  goal "one site to PNG, whole process, 1 core, fork/exec timer (ms)" "$x_png" 5
  row "  the same timed through bash and taskset (ms)" "$(ms "$t_png")"
else
  goal "one site to PNG, whole process, 1 core (ms)" "$(ms "$t_png")" 5
fi
goal "PNG write alone, CPU (us)" "${u_png:-n/a}" 1000
goal "start-up / wc -l, 1 core" "$r_start" 3
goal "most threads seen, --report, taskset -c 0" "$threads1" 1
goal "last-site loads / first-site loads" "$r_load" 2
goal "--report memory, $SITES / 3 sites, 1 core" "$r_m_report" 1.5
goal "last-site memory, $SITES / 3 sites, 1 core" "$r_m_last" 1.5

# The field's formats against the collection file of the same specimens: each
# format's file of about FORMAT_MB megabytes (its sites counted from a small
# probe file), or of FORMAT_SITES sites when that is set.
FORMATS=$BUILD/genformats
if [ -x "$FORMATS" ]; then
  FORMAT_MB=${FORMAT_MB:-20}
  echo
  echo "Formats: files of about $FORMAT_MB MB of $SAMPLES-specimen sites, --report on all $CORES cores"
  for format in magic asc k15 s; do
    sites=${FORMAT_SITES:-}
    if [ -z "$sites" ]; then
      "$FORMATS" --format "$format" --sites 20 --specimens "$SAMPLES" --seed 3 --out "$WORK/probe"
      sites=$(awk -v b="$(wc -c <"$WORK/probe")" -v mb="$FORMAT_MB" \
        'BEGIN { n = int(20 * mb * 1000000 / b + 0.5); print n < 1 ? 1 : n }')
    fi
    file=$WORK/formats.$format
    same=$WORK/formats.$format.collection
    "$FORMATS" --format "$format" --sites "$sites" --specimens "$SAMPLES" --seed 3 --out "$file"
    "$FORMATS" --format collection --sites "$sites" --specimens "$SAMPLES" --seed 3 --out "$same"
    cat "$file" "$same" >/dev/null
    pattern=(--site-pattern '^(S\d+)-')
    t_same=$(best_seconds "${ALL_CORES[@]}" "$TENSAVG" --report "$same")
    t=$(best_seconds "${ALL_CORES[@]}" "$TENSAVG" --report "${pattern[@]}" "$file")
    m=$(peak_kb "${ALL_CORES[@]}" "$TENSAVG" --report "${pattern[@]}" "$file")
    m_same=$(peak_kb "${ALL_CORES[@]}" "$TENSAVG" --report "$same")
    goal "--report, $format, $(($(wc -c <"$file") / 1000000)) MB ($sites sites) / collection" \
      "$(ratio "$t" "$t_same")" 2
    row "  its time and peak memory" "$(ms "$t") ms, $m KB"
    row "  the collection's, $(($(wc -c <"$same") / 1000000)) MB" "$(ms "$t_same") ms, $m_same KB"
  done
fi
exit 0
