#!/usr/bin/env bash
# Installs what is needed, builds Brondel with its tests and runs the whole suite.
#   bash scripts/run-tests.sh              the normal build, in build/
#   bash scripts/run-tests.sh --sanitize   the same suite built with ASan and UBSan, in build-sanitize/
#   bash scripts/run-tests.sh --tsan       the same suite built with ThreadSanitizer, in build-tsan/
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-dependencies.sh

build_dir=build
options=()
case "${1:-}" in
    --sanitize)
        build_dir=build-sanitize
        options+=(-DBRONDEL_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRONDEL_BUILD_BENCHMARKS=OFF) ;;
    --tsan)
        build_dir=build-tsan
        options+=(-DBRONDEL_SANITIZE_THREADS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRONDEL_BUILD_BENCHMARKS=OFF) ;;
esac

cmake -S . -B "$build_dir" -G Ninja "${options[@]}"
cmake --build "$build_dir" --parallel "$(nproc)"

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)"
