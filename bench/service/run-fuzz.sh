#!/bin/sh
# Builds the fuzz target of the service decoders with clang (libFuzzer, ASan,
# UBSan) in its own build folder and runs it for a bounded time.
#   bench/service/run-fuzz.sh [seconds]      (default 60)
# FUZZ_BUILD_DIR overrides the build folder (default build-fuzz in the checkout).
set -eu

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-60}
# std::expected of libstdc++ needs clang 16 or newer; take the newest installed.
clangxx=""
for v in 20 19 18 17 16; do
    if command -v "clang++-$v" >/dev/null 2>&1; then
        clangxx=$(command -v "clang++-$v")
        clangc=$(command -v "clang-$v")
        break
    fi
done
if [ -z "$clangxx" ] && command -v apt-get >/dev/null 2>&1; then
    # Only fuzzing needs clang, so it is installed here rather than by bootstrap.
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get install -y -qq --no-install-recommends clang-16 libclang-rt-16-dev >/dev/null
    clangxx=$(command -v clang++-16 || true)
    clangc=$(command -v clang-16 || true)
fi
if [ -z "$clangxx" ]; then
    echo "run-fuzz: needs clang 16 or newer with its fuzzer runtime (clang-16, libclang-rt-16-dev)" >&2
    exit 2
fi

# clang 16 to 18 implement what libstdc++'s <expected> needs but do not yet
# announce it through __cpp_concepts, which hides the header; announce it.
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer"
case "$("$clangxx" -dM -E -x c++ -std=c++2b /dev/null | grep ' __cpp_concepts ')" in
    *201907L*) flags="$flags -Wno-builtin-macro-redefined -U__cpp_concepts -D__cpp_concepts=202002L" ;;
esac
cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_CXX_COMPILER="$clangxx" -DCMAKE_C_COMPILER="$clangc" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUIMO_AREAS="core;service" \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
ninja -C "$build" fuzz_wire_decoders

corpus="$build/fuzz-corpus"
mkdir -p "$corpus" "$build/fuzz-artifacts"
cp "$root"/bench/service/fuzz-seeds/* "$corpus"/

UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
"$build/bench/service/fuzz_wire_decoders" \
    -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=4096 -timeout=10 \
    -artifact_prefix="$build/fuzz-artifacts/" \
    "$corpus"
