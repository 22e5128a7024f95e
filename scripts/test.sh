#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test: the release build (unit, editor,
# audio-thread allocation, host and standalone tests), then all but the allocation test again under
# ASan and UBSan, the tests that run more than one thread under TSan, then the Windows x64
# deliverables, cross-built and tested under Wine.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
source "$root/scripts/common.sh"

echo "== release build and tests"
configure_build "$root/build/release" -DVARNOTTE_BUILD_TESTS=ON
cmake --build "$root/build/release" --parallel "$jobs"
ctest --test-dir "$root/build/release" --output-on-failure --no-tests=error --parallel "$jobs"

echo "== sanitizer build (AddressSanitizer, UndefinedBehaviorSanitizer) and tests"
configure_build "$root/build/sanitizers" -DVARNOTTE_SANITIZERS=ON -DVARNOTTE_PLUGIN=ON
cmake --build "$root/build/sanitizers" --parallel "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$root/build/sanitizers" --output-on-failure --no-tests=error --parallel "$jobs"

echo "== ThreadSanitizer build and the tests that run more than one thread"
configure_build "$root/build/tsan" -DVARNOTTE_SANITIZERS=thread -DVARNOTTE_PLUGIN=OFF
cmake --build "$root/build/tsan" --parallel "$jobs"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir "$root/build/tsan" --output-on-failure --no-tests=error --parallel "$jobs"

echo "== Windows x64 cross-build, tested under Wine"
"$root/scripts/windows-build.sh"
"$root/scripts/windows-test.sh"

echo "== all tests passed"
