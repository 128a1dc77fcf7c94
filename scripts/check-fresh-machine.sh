#!/usr/bin/env bash
# Proves that scripts/setup.sh names every package the build needs: on a brand-new Debian 12 root
# a clean clone of HEAD runs scripts/package.sh (set-up, build of the programs, Debian packages).
# A package missing from the set-up fails here, at configure, link or packing time. The packages
# made there are copied to OUT_DIR (default build-package/fresh-machine) for check-package.sh.
#
#   scripts/check-fresh-machine.sh [OUT_DIR]      (needs root)
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build-package/fresh-machine}")
source scripts/fresh-root.sh

fresh_root_create
git clone -q "$PWD" "$FRESH_ROOT/project"
fresh_root_run 'cd /project && scripts/package.sh'
rm -rf "$out"
mkdir -p "$out"
cp "$FRESH_ROOT"/project/build-package/*.deb "$FRESH_ROOT"/project/build-package/*.ddeb "$out/"
ls "$out"
