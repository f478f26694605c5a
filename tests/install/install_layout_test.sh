#!/usr/bin/env bash
# The installed program names the driver library's folder by absolute path, and the
# library is installed there.
set -euo pipefail
build=$1 driver_dir=$2 driver_subdir=$3
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work" >/dev/null
runpath=$(readelf -d "$work/bin/korvix-card-tester" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
[ "$runpath" = "$driver_dir" ] || { echo "FAILED: RUNPATH '$runpath', wanted '$driver_dir'"; exit 1; }
[ -f "$work/$driver_subdir/lib8255.so" ] || { echo "FAILED: no $driver_subdir/lib8255.so"; exit 1; }
nm -D --defined-only "$work/$driver_subdir/lib8255.so" | awk '{print $3}' | sort > "$work/exports"
printf 'In8255\nLast8255Error\nOut8255\n' | cmp - "$work/exports" || { echo "FAILED: exports"; cat "$work/exports"; exit 1; }
echo "ok: RUNPATH $runpath, library and its three exports installed"
