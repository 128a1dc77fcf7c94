#!/usr/bin/env bash
# Builds the release programs into build-package/ and packs them as a Debian package there
# (tallero_<version>_<arch>.deb).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-package -j "$(nproc)"
(cd build-package && cpack -G DEB)
ls build-package/*.deb
