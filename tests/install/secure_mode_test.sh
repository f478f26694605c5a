#!/usr/bin/env bash
# With the file capability for port access the loader runs in secure mode: the driver
# library must still be found through an absolute RUNPATH, while LD_LIBRARY_PATH and
# $ORIGIN are ignored. An empty entry in a search path is the current folder, even in
# secure mode, so the program as built holds none. Needs root, setcap and setpriv;
# skipped (77) otherwise.
set -euo pipefail
absolute=$1 origin=$2 trusted_dir=$3 built_program=$4
paths=$(readelf -d "$built_program" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
if [ -n "$paths" ] && grep -qE '(^|:)($|:|[^/])' <<<"$paths"; then
    echo "FAILED: the program as built searches '$paths', which names the current folder"; exit 1
fi
echo "ok: the program as built searches no relative folder ('$paths')"
if [ "$(id -u)" -ne 0 ] || ! command -v setcap >/dev/null || ! command -v setpriv >/dev/null; then
    echo "needs root, setcap and setpriv"; exit 77
fi
if readelf -d "$absolute" | grep -q 'libasan'; then
    # ASan's dlopen interceptor makes libasan the caller, whose RUNPATH is not ours.
    echo "not meaningful in a sanitizer build"; exit 77
fi
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
mkdir "$work/elsewhere"
cp "$trusted_dir/lib8255.so" "$work/elsewhere/"
cp "$absolute" "$work/absolute"; cp "$origin" "$work/origin"
chmod -R a+rX "$work"
setcap cap_sys_rawio+p "$work/absolute"
setcap cap_sys_rawio+p "$work/origin"
as_user() { setpriv --reuid=nobody --regid=nogroup --clear-groups env LD_LIBRARY_PATH="$work/elsewhere" "$@"; }

fail=0
expect() { # what, got, wanted
    if [ "$2" = "$3" ]; then echo "ok: $1"; else echo "FAILED: $1: got '$2', wanted '$3'"; fail=1; fi
}
expect "absolute RUNPATH in secure mode" "$(as_user "$work/absolute")" "secure=1 found=$trusted_dir/lib8255.so"
expect "\$ORIGIN and LD_LIBRARY_PATH in secure mode" "$(as_user "$work/origin")" "secure=1 found=nothing"
setcap -r "$work/absolute"
expect "without the capability LD_LIBRARY_PATH counts" "$(as_user "$work/absolute")" "secure=0 found=$work/elsewhere/lib8255.so"
exit $fail
