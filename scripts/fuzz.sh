#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for a bounded time
# (FUZZ_SECONDS, 25 by default). Any crash, leak or sanitizer report fails the run; the input
# that caused it is left in build-fuzz/findings.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-25}
targets=(fuzz_terminal fuzz_offline_log fuzz_settings fuzz_dates)

if [ ! -f build-fuzz/build.ninja ]; then
    cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_COMPILER=clang++ -DTALLERO_FUZZ=ON -DBUILD_TESTING=OFF
fi
ninja -C build-fuzz "${targets[@]}"

mkdir -p build-fuzz/findings
export QT_QPA_PLATFORM=offscreen
for target in "${targets[@]}"; do
    corpus="build-fuzz/corpus/$target"
    mkdir -p "$corpus"
    echo "--- $target: $seconds s"
    build-fuzz/bin/"$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
        -artifact_prefix=build-fuzz/findings/"$target"- "$corpus" 2>&1 | tail -n 3
done
