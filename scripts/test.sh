#!/usr/bin/env bash
# Sets up, builds and runs every test headless. Arguments go to ctest, except a first
# --sanitize: then the build with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/
# is built and tested.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" != "--sanitize" ]; then
    scripts/build.sh
    export QT_QPA_PLATFORM=offscreen
    exec ctest --test-dir build --output-on-failure -j "$(nproc)" "$@"
fi

shift
scripts/build.sh --sanitize
# Reports go to files, so that those of programs the tests start (the station, the simulator)
# are seen too; any report fails the run.
reports="$PWD/build-asan/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="log_path=$reports/asan:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="log_path=$reports/ubsan:print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
status=0
ctest --test-dir build-asan --output-on-failure -j "$(nproc)" "$@" || status=$?
if [ -n "$(ls -A "$reports")" ]; then
    cat "$reports"/*
    echo "Sanitizer reports in $reports" >&2
    status=1
fi
exit "$status"
