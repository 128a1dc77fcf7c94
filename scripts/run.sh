#!/usr/bin/env bash
# Sets up, builds and starts the station in a demo program directory.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
demo="$PWD/demo"
mkdir -p "$demo"
TALLERO_HOME="$demo" exec build/bin/tallero
