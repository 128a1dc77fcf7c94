#!/usr/bin/env bash
# Fails when any tracked C++ file differs from what clang-format makes of it with .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
if ! git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror; then
    echo "Format check failed: run clang-format -i on the files named above." >&2
    exit 1
fi
echo "Format check passed."
