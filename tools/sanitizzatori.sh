#!/usr/bin/env bash
# Builds the whole suite with AddressSanitizer and UndefinedBehaviorSanitizer into build-san/ (or
# the folder in KLAVO_BUILD_SAN) and runs every test in it headless. Any report fails the run.
# Extra arguments go to ctest (e.g. -R test_testo).
set -euo pipefail
radice="$(cd "$(dirname "$0")/.." && pwd)"
build="${KLAVO_BUILD_SAN:-$radice/build-san}"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

# Debug keeps Qt's and Klavo's assertions on; -O1 keeps the instrumented tests quick.
sanitizzatori="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all"
cmake -S "$radice" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKLAVO_INDURITO=OFF "${launcher[@]}" \
    -DCMAKE_CXX_FLAGS="$sanitizzatori" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" -j "$(nproc)"

# Leaks are checked as well: Qt and the system's libraries leave none behind in these tests, so
# no suppressions are needed; should one appear, list it in a suppressions file through
# LSAN_OPTIONS rather than turning detection off.
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$build"
# The guest test (label ospite) runs the same programs under another kernel for minutes: the
# first run covers it.
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)" -LE ospite "$@"
