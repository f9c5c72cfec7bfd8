#!/usr/bin/env bash
# Runs two tensavg binaries on the same inputs and compares everything a user
# sees: the CSV and JSON reports, the text screens, the PNG screens by their
# decoded pixels (so a change of PNG encoding alone is not a difference), the
# rows G appends to a means file, standard error and the exit status.
#
#   tools/compare_outputs.sh BASE_BINARY NEW_BINARY [GENERATOR]
#
# GENERATOR defaults to the gencollection beside NEW_BINARY. Inputs: generated
# collections (960 x 200 as benchmarks/time_binary.sh makes, 3 x 200, and a few
# odd shapes), small files of each of the field's formats (genformats, 40
# sites x 30 specimens, also read with a site pattern and other coordinates,
# and 400 x 200 for the report and the samples),
# every file in tests/fixtures, fuzz/corpus and examples/collection.dat. Prints one line per difference and a summary; exits
# 0 when all outputs agree, 1 on any difference, 2 on a usage error.
set -u

if [ $# -lt 2 ]; then
  echo "usage: $0 BASE_BINARY NEW_BINARY [GENERATOR]" >&2
  exit 2
fi
BASE=$(realpath "$1")
NEW=$(realpath "$2")
GENERATOR=${3:-$(dirname "$NEW")/gencollection}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
for exe in "$BASE" "$NEW" "$GENERATOR"; do
  if [ ! -x "$exe" ]; then
    echo "compare_outputs: $exe is not an executable" >&2
    exit 2
  fi
done
if ! command -v convert >/dev/null; then
  echo "compare_outputs: ImageMagick's convert is needed to decode the PNGs" >&2
  exit 2
fi

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/gen" "$WORK/base" "$WORK/new"

generate() {  # NAME ARGS...
  local name=$1
  shift
  "$GENERATOR" "$@" --out "$WORK/gen/$name.dat"
}
generate big --sites 960 --samples 200 --seed 1
generate small --sites 3 --samples 200 --seed 1
generate one_sample --sites 2 --samples 1 --seed 7
generate no_sit --sites 1 --samples 30 --seed 3 --no-sit
generate lf_only --sites 12 --samples 15 --seed 4 --lf
generate empty_sites --sites 6 --samples 9 --seed 5 --empty-site 1 --empty-site 4 --empty-site 6
generate no_samples --sites 4 --samples 0 --seed 6
# The field's formats, small, from the genformats beside NEW: read with the
# defaults below like every input, and with a site pattern and other
# coordinates further down.
FORMAT_GENERATOR=$(dirname "$NEW")/genformats
format_files=()
large_format_files=()
if [ -x "$FORMAT_GENERATOR" ]; then
  for format in magic asc k15 s; do
    "$FORMAT_GENERATOR" --format "$format" --sites 40 --specimens 30 --seed 3 \
      --out "$WORK/gen/format_$format.dat"
    format_files+=("$WORK/gen/format_$format.dat")
    # And large, as the benchmarks read them, in pieces on every core.
    "$FORMAT_GENERATOR" --format "$format" --sites 400 --specimens 200 --seed 3 \
      --out "$WORK/format_large_$format.dat"
    large_format_files+=("$WORK/format_large_$format.dat")
  done
else
  echo "compare_outputs: $FORMAT_GENERATOR not found: the generated format files are left out"
fi

inputs=("$WORK"/gen/*.dat "$ROOT"/tests/fixtures/*/* "$ROOT"/fuzz/corpus/* "$ROOT"/examples/collection.dat)

# Key sequences for the screens: start-up, moving between sites and samples,
# every selection key, and G with a means file.
key_sequences=(
  ""
  "Down Enter l Right"
  "Down Down Enter n Up L N Enter"
  "End Left PgUp PgDn Home"
  "Right Down Enter Down Enter Down Enter Left Right"
  "Enter Down Enter Down Enter Down Enter Down Enter G Right G"
  "Tab Esc F1 Space x Up Up Down"
)

differences=0
comparisons=0

# compare_file LABEL FILE: the file as BASE and NEW wrote it.
compare_file() {
  comparisons=$((comparisons + 1))
  if ! cmp -s "$WORK/base/$2" "$WORK/new/$2"; then
    differences=$((differences + 1))
    echo "DIFFERENT $1: $2"
  fi
}

# pixels FILE: the decoded RGBA bytes of a PNG, or the file itself when it is
# not a picture (a missing PNG compares as missing on both sides).
pixels() {
  if [ -s "$1" ]; then
    convert "$1" rgba:- 2>/dev/null | cmksum
  else
    echo absent
  fi
}
cmksum() { cksum | cut -d' ' -f1,2; }

# run SIDE BINARY CASE ARGS...: runs in the side's own folder (G writes a work
# file in the current folder) and keeps stdout, stderr and the status.
run() {
  local side=$1 bin=$2 name=$3
  shift 3
  (cd "$WORK/$side" && "$bin" "$@" >"$name.out" 2>"$name.err"; echo $? >"$name.rc")
  # The binary's own path appears in no message, but the input's does: both
  # sides read the same path, so stderr compares as it is.
}

case_count=0
for input in "${inputs[@]}"; do
  [ -f "$input" ] || continue
  label=${input#"$ROOT"/}
  label=${label#"$WORK"/}
  stem=$(echo "$label" | tr '/ ' '__')
  for format in csv json; do
    name="$stem.report.$format"
    run base "$BASE" "$name" --report --format "$format" "$input"
    run new "$NEW" "$name" --report --format "$format" "$input"
    for ext in out err rc; do compare_file "$label report $format" "$name.$ext"; done
  done
  k=0
  for keys in "${key_sequences[@]}"; do
    k=$((k + 1))
    name="$stem.keys$k"
    for side in base new; do
      bin=$BASE
      [ "$side" = new ] && bin=$NEW
      rm -f "$WORK/$side/$name.png" "$WORK/$side/$name.txt" "$WORK/$side/$name.means"
      run "$side" "$bin" "$name" --keys "$keys" --png "$name.png" --text "$name.txt" \
        --means "$name.means" "$input"
      pixels "$WORK/$side/$name.png" >"$WORK/$side/$name.pixels"
    done
    for ext in out err rc txt means pixels; do
      [ -e "$WORK/base/$name.$ext" ] || [ -e "$WORK/new/$name.$ext" ] || continue
      compare_file "$label keys \"$keys\"" "$name.$ext"
    done
    case_count=$((case_count + 1))
  done
done
# The generated format files with a site pattern and in other coordinates:
# the report, the samples (also as a MagIC table) and the conversion.
format_options=(
  "--site-pattern ^(S\d+)-"
  "--site-pattern ^(S\d+)- --coordinates specimen"
  "--coordinates tilt"
)
for input in "${format_files[@]}"; do
  stem=$(basename "$input" .dat)
  o=0
  for options in "${format_options[@]}"; do
    o=$((o + 1))
    read -r -a extra <<<"$options"
    for mode in "--report" "--samples" "--samples --format magic" "--convert"; do
      read -r -a modeArgs <<<"$mode"
      name="$stem.options$o.$(echo "$mode" | tr -d ' -')"
      run base "$BASE" "$name" "${modeArgs[@]}" "${extra[@]}" "$input"
      run new "$NEW" "$name" "${modeArgs[@]}" "${extra[@]}" "$input"
      for ext in out err rc; do compare_file "$stem $mode $options" "$name.$ext"; done
    done
  done
done

# The large ones: the report and the samples, with and without the pattern.
for input in "${large_format_files[@]}"; do
  stem=$(basename "$input" .dat)
  for mode in "--report" "--report --site-pattern ^(S\d+)-" "--samples --site-pattern ^(S\d+)-"; do
    read -r -a modeArgs <<<"$mode"
    name="$stem.$(echo "$mode" | tr -dc 'a-z')"
    run base "$BASE" "$name" "${modeArgs[@]}" "$input"
    run new "$NEW" "$name" "${modeArgs[@]}" "$input"
    for ext in out err rc; do compare_file "$stem $mode" "$name.$ext"; done
  done
done

# The work files G creates (TENSAVG.*) must match too.
for f in "$WORK"/base/TENSAVG.* "$WORK"/new/TENSAVG.*; do
  [ -e "$f" ] || continue
  b=$(basename "$f")
  [ -e "$WORK/base/$b" ] && [ -e "$WORK/new/$b" ] && continue
  differences=$((differences + 1))
  echo "DIFFERENT work file $b exists on one side only"
done

echo
echo "compare_outputs: ${#inputs[@]} inputs, $case_count key runs, $comparisons files compared, $differences different"
if [ "$differences" -ne 0 ]; then
  echo "compare_outputs: FAILED"
  exit 1
fi
echo "compare_outputs: all outputs identical"
exit 0
