#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for a bounded time
# (FUZZ_SECONDS, 25 by default). Any crash, leak or sanitizer report fails the run; the input
# that caused it is left in build-fuzz/findings. A target that never ran the functions it is
# named for fails too: it would test nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-25}
# Per target, functions its inputs must have run.
declare -A reaches=(
    [fuzz_terminal]="PassageDetector::report BeamSequenceDecoder::report TerminalProtocol::stateBits"
    [fuzz_offline_log]="readOfflineLine OfflineBooking::bookDownload OfflineBooking::bookLines"
    [fuzz_settings]="IniDocument::read IniDocument::setValue IniDocument::write"
    [fuzz_dates]="parseUserDate CountingDay::totalRanges"
    [fuzz_status_requests]="HttpServer::Daemon::answer HttpServer::Daemon::connectionStarted"
)
targets=(fuzz_terminal fuzz_offline_log fuzz_settings fuzz_dates fuzz_status_requests)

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
    log="build-fuzz/findings/$target.log"
    echo "--- $target: $seconds s"
    build-fuzz/bin/"$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_coverage=1 \
        -artifact_prefix=build-fuzz/findings/"$target"- "$corpus" > "$log" 2>&1 || { tail -n 30 "$log"; exit 1; }
    grep -E "^(#[0-9]+ +DONE|Done [0-9]+ runs)" "$log" || true
    for function in ${reaches[$target]}; do
        if ! grep -qE "^COVERED_FUNC: .* ${function}\(" "$log"; then
            echo "$target never ran $function" >&2
            exit 1
        fi
    done
    grep -E "^COVERED_FUNC: .* (${reaches[$target]// /|})\(" "$log" | sed -E 's/^COVERED_FUNC: hits: [0-9]+ +//; s/\(.*//'
done
