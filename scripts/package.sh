#!/usr/bin/env bash
# Builds the release programs into build-package/ and packs them as Debian packages there:
# tallero_<version>_<arch>.deb (programs, service, desktop entries), tallero-terminal-sim_… (the
# simulator) and a -dbgsym .ddeb of each with the debug info stripped from the programs.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build build-package -j "$(nproc)"
rm -f build-package/*.deb build-package/*.ddeb
(cd build-package && cpack -G DEB >/dev/null)
ls build-package/*.deb build-package/*.ddeb
