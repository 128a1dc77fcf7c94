#!/usr/bin/env bash
# Sets up, configures and builds everything with warnings as errors into build/ (programs in
# build/bin). With --sanitize: with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ instead.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build
options=(-DTALLERO_WERROR=ON -DTALLERO_SANITIZE=OFF)
if [ "${1:-}" = "--sanitize" ]; then
    build_dir=build-asan
    options=(-DTALLERO_WERROR=ON -DTALLERO_SANITIZE=ON)
elif [ $# -gt 0 ]; then
    echo "Usage: $0 [--sanitize]" >&2
    exit 2
fi

scripts/setup.sh
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
