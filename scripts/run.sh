#!/usr/bin/env bash
# Sets up, builds and starts the station in a demo program directory, with three simulated
# terminals on 127.0.0.1-3: each a door whose two inputs get random passages, and each with an
# FTP server on port 2121 for the offline synchronisation (nothing recorded offline there).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
demo="$PWD/demo"
mkdir -p "$demo"
[ -f "$demo/einstellung.ini" ] || cp scripts/demo/einstellung.ini "$demo/"

helpers=()
trap 'kill "${helpers[@]}" 2>/dev/null || true' EXIT
build/bin/terminal-sim --terminals 3 --first-address 127.0.0.1 --pairs 1 --rate 1.5 &
helpers+=($!)
# The simulated terminals' factory login, as the station uses it by default.
for address in 127.0.0.1 127.0.0.2 127.0.0.3; do
    mkdir -p "$demo/ftp/$address"
    FTP_PASSWORD=qoj /usr/bin/python3 tests/support/ftp_test_server.py --host "$address" --port 2121 \
        --dir "$demo/ftp/$address" --user orvane --command-log /dev/null >/dev/null &
    helpers+=($!)
done
TALLERO_HOME="$demo" build/bin/tallero
