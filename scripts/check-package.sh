#!/usr/bin/env bash
# Checks the Debian packages in DIR (default build-package/fresh-machine, as
# check-fresh-machine.sh leaves them) as Debian and an administrator meet them: lintian reports no
# error, and installed with apt into a brand-new Debian 12 root they count as user tallero
# (tests/packaging/installed_package.sh).
#
#   scripts/check-package.sh [DIR]      (needs root)
set -euo pipefail
cd "$(dirname "$0")/.."
packages=$(realpath "${1:-build-package/fresh-machine}")
source scripts/fresh-root.sh

lintian --fail-on error --tag-display-limit 0 "$packages"/*.deb

fresh_root_create
mkdir "$FRESH_ROOT/packages"
cp "$packages"/*.deb tests/packaging/installed_package.sh "$FRESH_ROOT/packages/"
fresh_root_run '/packages/installed_package.sh /packages'
