#!/usr/bin/env bash
# Runs a command where the program's modules are at the folder they are installed in, as
# a program with the port capability (secure mode) loads them from nowhere else: in a
# mount namespace of its own, that folder shows the build's modules over whatever is
# there, and nothing outside the namespace changes. Needs root (it is what gives the
# capability in the tests that use it); exits 125 where this machine cannot do it.
#   with_installed_modules.sh INSTALLED_FOLDER BUILD_MODULE_FOLDER command...
set -euo pipefail
installed=$1 built=$2; shift 2
command -v unshare >/dev/null || exit 125
exec unshare --mount --propagation private -- bash -c '
    installed=$1 built=$2; shift 2
    # The deepest folder that is there takes an overlay, so the missing ones can be made.
    parent=$installed
    while [ ! -d "$parent" ]; do parent=$(dirname "$parent"); done
    scratch=$(mktemp -d)
    { mount -t tmpfs tmpfs "$scratch" && mkdir "$scratch/upper" "$scratch/work" &&
      mount -t overlay overlay -o "lowerdir=$parent,upperdir=$scratch/upper,workdir=$scratch/work" "$parent" &&
      mkdir -p "$installed" && mount --bind "$built" "$installed"; } 2>/dev/null || exit 125
    exec "$@"' bash "$installed" "$built" "$@"
