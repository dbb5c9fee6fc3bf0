#!/usr/bin/env bash
# Builds the fuzzers (clang, libFuzzer, AddressSanitizer + UBSan) in build-fuzz/ and runs each for a while.
#
#   scripts/fuzz.sh                      every target for 60 s
#   scripts/fuzz.sh 600                  every target for 10 minutes
#   scripts/fuzz.sh 600 catalogue names  only these targets
#   FUZZ_JOBS=2 scripts/fuzz.sh 600      two fuzzing processes per target
#
# Each target grows a working corpus in build-fuzz/corpus/<target>, seeded from fuzz/corpus/<target>.
# A crash leaves its input in build-fuzz/artifacts/<target>/ and ends the run with a failure: once
# mended, copy the input into fuzz/corpus/<target>/ so that the test suite replays it on every run.
# Inputs worth keeping for their coverage can be picked with `-merge=1` into fuzz/corpus the same way.
set -euo pipefail

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(catalogue names replies signature)
jobs=${FUZZ_JOBS:-1}

bash "$repo_root/scripts/setup.sh" clang libclang-rt-14-dev

build_dir=${BUILD_DIR:-$repo_root/build-fuzz}
CC=clang CXX=clang++ cmake -S "$repo_root" -B "$build_dir" -DTORVIX_FUZZ=ON -DTORVIX_BUILD_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

status=0
for target in "${targets[@]}"; do
    corpus="$build_dir/corpus/$target"
    artifacts="$build_dir/artifacts/$target"
    mkdir -p "$corpus" "$artifacts"
    cp -n "$repo_root/fuzz/corpus/$target/"* "$corpus/" 2>/dev/null || true

    options=(-max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -max_len=65536
             -artifact_prefix="$artifacts/" -print_final_stats=1)
    [ -f "$repo_root/fuzz/$target.dict" ] && options+=(-dict="$repo_root/fuzz/$target.dict")
    [ "$jobs" -gt 1 ] && options+=(-jobs="$jobs" -workers="$jobs")

    echo "== fuzz_$target for ${seconds}s"
    (cd "$artifacts" && "$build_dir/fuzz/fuzz_$target" "${options[@]}" "$corpus") || status=$?
done
exit "$status"
