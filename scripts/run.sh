#!/usr/bin/env bash
# Sets up, builds and starts the station in a demo program directory, with three simulated
# terminals on 127.0.0.1-3 producing random passages.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
demo="$PWD/demo"
mkdir -p "$demo"
[ -f "$demo/einstellung.ini" ] || cp scripts/demo/einstellung.ini "$demo/"

build/bin/terminal-sim --terminals 3 --first-address 127.0.0.1 --rate 1.5 &
simulator=$!
trap 'kill "$simulator" 2>/dev/null || true' EXIT
TALLERO_HOME="$demo" build/bin/tallero
