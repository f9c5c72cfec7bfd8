#!/usr/bin/env bash
# Installs the Debian package built by `make package`, runs the installed
# program (its version, a report of the example compared with the one the
# build gives, and a figure, which needs the installed figure module, cairo
# and the type), then removes the package. Needs root and dpkg.
set -euo pipefail
build=${1:-build}
deb=$(ls "$build"/tensavg_*.deb 2>/dev/null | head -n 1 || true)
[ -n "$deb" ] || { echo "install_package: no .deb in $build (run 'make package')" >&2; exit 1; }
if dpkg-query -W -f='${Status}' tensavg 2>/dev/null | grep -q "install ok installed"; then
  echo "install_package: tensavg is already installed; not touching it" >&2
  exit 1
fi

work=$(mktemp -d)
cleanup() {
  dpkg -r tensavg >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

depends=$(dpkg-deb -f "$deb" Depends)
for package in libsdl2-2.0-0 libcairo2 fonts-dejavu-core; do
  [[ $depends == *"$package"* ]] || {
    echo "install_package: the package does not depend on $package ($depends)" >&2
    exit 1
  }
done
dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; exit 1; }
for f in /usr/bin/tensavg /usr/share/man/man1/tensavg.1 /usr/share/applications/tensavg.desktop \
         /usr/share/icons/hicolor/scalable/apps/tensavg.svg; do
  [ -f "$f" ] || { echo "install_package: $f was not installed" >&2; exit 1; }
done

version=$(/usr/bin/tensavg --version)
[ "$version" = "$("$build/tensavg" --version)" ] || {
  echo "install_package: installed --version says '$version'" >&2
  exit 1
}
# Run from elsewhere so nothing comes from the source tree but the data file.
example=$(realpath examples/collection.dat)
(cd "$work" && /usr/bin/tensavg --report "$example" >installed.csv)
"$build/tensavg" --report "$example" >"$work/built.csv"
cmp "$work/installed.csv" "$work/built.csv" || {
  echo "install_package: the installed program's report differs from the build's" >&2
  exit 1
}
[ -s "$work/installed.csv" ] || { echo "install_package: empty report" >&2; exit 1; }
(cd "$work" && /usr/bin/tensavg --figure site.pdf --site 2 "$example") || {
  echo "install_package: the installed program made no figure" >&2
  exit 1
}
[ -s "$work/site.pdf" ] || { echo "install_package: empty figure" >&2; exit 1; }

dpkg -r tensavg >/dev/null
[ ! -e /usr/bin/tensavg ] || { echo "install_package: /usr/bin/tensavg left after removal" >&2; exit 1; }
echo "install_package: $(basename "$deb") installed, ran ($version) and removed"
