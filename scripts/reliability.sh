#!/usr/bin/env bash
# Reliability stages beyond the ordinary suites, one function each:
#   reliability_fuzz      libFuzzer (clang, address + undefined sanitizers):
#                         replays tests/fuzz/corpus, then fuzzes for FUZZ_SECONDS
#   reliability_tsan      the C thread test under ThreadSanitizer
#   reliability_memcheck  the C host test and the corpus replay under valgrind
#   reliability_python_asan  the ctypes and Python suites against an
#                         address/undefined-sanitizer build of the extension
# scripts/test.sh sources this file after its own suites and runs
# reliability_all (which expects build/release and build/asan from it).
# Run directly, it fuzzes for a long time: `make fuzz`, FUZZ_SECONDS=1800 by
# default; new inputs go to build/fuzz/found, not into the tree's corpus.
[ -n "${ROOT:-}" ] || source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

FUZZ_CORPUS="$ROOT/tests/fuzz/corpus"
FUZZ_BUILD="$ROOT/build/fuzz"

# Runs one stage and prints its duration.
timed() {
  local name=$1 started=$SECONDS
  shift
  "$@" || { echo "$name: FAILED after $((SECONDS - started)) s" >&2; return 1; }
  echo "$name: ok ($((SECONDS - started)) s)"
}

# Debian packages of these stages: clang 14 with libFuzzer, valgrind.
reliability_packages() {
  local want=()
  command -v clang++-14 >/dev/null || want+=(clang-14)
  [ -n "$(compgen -G '/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a')" ] \
    || want+=(libclang-rt-14-dev)
  command -v valgrind >/dev/null || want+=(valgrind)
  if [ ${#want[@]} -gt 0 ]; then
    echo "installing Debian packages: ${want[*]}"
    # Another apt run may hold the lock for a while; wait for it.
    quietly apt-update-reliability as_root apt-get -o DPkg::Lock::Timeout=600 update
    quietly apt-install-reliability as_root env DEBIAN_FRONTEND=noninteractive \
      apt-get -o DPkg::Lock::Timeout=600 install -y "${want[@]}"
  fi
}

# Every step ends its stage when it fails (set -e does not hold in a function
# called as the left side of ||).
fuzz_build() {
  quietly configure-fuzz env CC=clang-14 CXX=clang++-14 cmake -S "$ROOT/tests/fuzz" -B "$FUZZ_BUILD" || return 1
  quietly build-fuzz cmake --build "$FUZZ_BUILD" -j "$(nproc)"
}

# Fuzzes for $1 seconds from the tree's corpus; a crash or a broken invariant
# leaves its input in build/fuzz/ and fails the stage.
fuzz_for() {
  local seconds=$1 log="$LOGS/fuzz.log"
  mkdir -p "$FUZZ_BUILD/found"
  # -runs=0 executes every corpus input once and stops.
  quietly fuzz-replay "$FUZZ_BUILD/kestrava_fuzz" -runs=0 -timeout=10 "$FUZZ_CORPUS" || return 1
  if ! "$FUZZ_BUILD/kestrava_fuzz" -max_total_time="$seconds" -max_len=512 -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$FUZZ_BUILD/" "$FUZZ_BUILD/found" "$FUZZ_CORPUS" >"$log" 2>&1; then
    grep -E 'invariant broken|ERROR|SUMMARY|Test unit written' "$log" | head -n 20 >&2
    return 1
  fi
  echo "  $(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$') runs in $seconds s," \
    "$(find "$FUZZ_CORPUS" -type f | wc -l) corpus inputs replayed"
}

reliability_fuzz() {
  fuzz_build && fuzz_for "${FUZZ_SECONDS:-60}"
}

reliability_tsan() {
  local dir="$ROOT/build/tsan" flags=-fsanitize=thread
  quietly configure-tsan cmake -S "$ROOT" -B "$dir" -DKESTRAVA_BUILD_TESTS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" || return 1
  quietly build-tsan cmake --build "$dir" -j "$(nproc)" --target kestrava_c_threads || return 1
  quietly tsan-threads env TSAN_OPTIONS="halt_on_error=1 exitcode=66" "$dir/tests/kestrava_c_threads"
}

# Valgrind on the release build (no sanitizer runtime in the way); any error
# or definite leak fails.
reliability_memcheck() {
  local release="$ROOT/build/release"
  local memcheck=(valgrind -q --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite)
  quietly memcheck-c-host "${memcheck[@]}" "$release/tests/kestrava_c_host" "$release/libkestrava.so" || return 1
  quietly memcheck-replay "${memcheck[@]}" "$release/tests/fuzz/kestrava_fuzz_replay" "$FUZZ_CORPUS"
}

# The extension built with -fsanitize=address,undefined in a virtual
# environment of its own, the runtimes preloaded. The interpreter's own
# allocations at exit are no leaks of ours, so leak detection is off; every
# sanitizer report fails the run.
reliability_python_asan() {
  local venv="$ROOT/.venv/asan" py
  if [ ! -x "$venv/bin/python" ]; then quietly venv-asan python3 -m venv "$venv" || return 1; fi
  py="$venv/bin/python"
  quietly pip-deps-asan "$py" -m pip install -q -r "$ROOT/requirements-dev.txt" || return 1
  quietly pip-install-asan "$py" -m pip install -q --no-build-isolation --no-deps --force-reinstall \
    -C cmake.define.KESTRAVA_SANITIZE=ON -C cmake.build-type=RelWithDebInfo -C build-dir="$ROOT/build/python-asan" \
    "$ROOT" || return 1
  local preload
  preload="$(gcc -print-file-name=libasan.so) $(gcc -print-file-name=libubsan.so)"
  (cd "$ROOT/tests" && quietly pytest-asan env LD_PRELOAD="$preload" PYTHONMALLOC=malloc \
    ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    KESTRAVA_LIB="$ROOT/build/asan/libkestrava.so" KESTRAVA_SANITIZED=1 \
    "$py" -m pytest -q -p no:cacheprovider c_api python) || return 1
  echo "  $(tail -n 1 "$LOGS/pytest-asan.log")"
}

reliability_all() {
  reliability_packages
  timed "fuzz (corpus replay + ${FUZZ_SECONDS:-60} s)" reliability_fuzz
  timed "ThreadSanitizer" reliability_tsan
  timed "valgrind memcheck" reliability_memcheck
  timed "Python suites under ASan/UBSan" reliability_python_asan
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  cd "$ROOT"
  reliability_packages
  FUZZ_SECONDS=${FUZZ_SECONDS:-1800} timed "fuzz (corpus replay + ${FUZZ_SECONDS:-1800} s)" reliability_fuzz
  echo "new inputs: $FUZZ_BUILD/found (merge them with: $FUZZ_BUILD/kestrava_fuzz -merge=1 $FUZZ_CORPUS $FUZZ_BUILD/found)"
fi
