#!/usr/bin/env bash
# Reliability stages beyond the ordinary suites, one function each, which
# scripts/test.sh runs as its stages emulated, ubsan, fuzz, tsan, memcheck
# and python_asan (after its release build and Python set-ups):
#   stage_emulated     the library on emulated processors without the wider
#                      vector units: the load-time choice, the C host, and
#                      the bits of both faces against a native run
#   stage_ubsan        the large-page placement under the undefined-behaviour
#                      sanitizer alone (address-sanitizer builds keep every
#                      block on the heap)
#   stage_fuzz         libFuzzer (clang, address + undefined sanitizers):
#                      replays tests/fuzz/corpus, then fuzzes for FUZZ_SECONDS
#   stage_tsan         the C thread tests under ThreadSanitizer
#   stage_memcheck     the C host tests, the corpus replay, the large-page
#                      tests and a short run of the Python module under
#                      valgrind
#   stage_python_asan  the ctypes and Python suites against an
#                      address/undefined-sanitizer build of the extension
# Run directly, it fuzzes for a long time: `make fuzz`, FUZZ_SECONDS=1800 by
# default; new inputs go to build/fuzz/found, not into the tree's corpus.
# Builds take JOBS parallel jobs, as in scripts/test.sh.
[ -n "${ROOT:-}" ] || source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

FUZZ_CORPUS="$ROOT/tests/fuzz/corpus"
FUZZ_BUILD="$ROOT/build/fuzz"
# clang 14 and its libFuzzer runtime, beside the build's toolchain.
FUZZ_PACKAGES="clang-14 libclang-rt-14-dev"

# qemu-user's Haswell has AVX2 and no AVX-512, its Nehalem neither (a
# processor NumPy's baseline still runs on). On each: the core tests' check of
# the load-time choice and the kernels it allows, the C host, and the smoke
# run of both faces, whose bits must be those of a native run masked to the
# same features (glibc picks its libm variants by feature too: its exp
# without FMA rounds a rare value otherwise, which no table of ours changes).
stage_emulated() {
  [ "$(uname -m)" = x86_64 ] || return 0
  local -n newest=$NEWEST_SETUP
  local release="$ROOT/build/release" py=${newest[python]} pair cpu mask out
  local smoke=("$ROOT/tests/emulated/smoke.py" "$release/libkestrava.so")
  for pair in Haswell:-AVX512F Nehalem:-AVX512F,-AVX2; do
    cpu=${pair%%:*} mask=${pair#*:} out="$LOGS/emulated-$cpu"
    quietly "emulated-$cpu-choice" qemu-x86_64 -cpu "$cpu" "$release/tests/kestrava_core_tests" \
      --gtest_filter='VectorKernel*'
    quietly "emulated-$cpu-c-host" qemu-x86_64 -cpu "$cpu" "$release/tests/kestrava_c_host" "$release/libkestrava.so"
    GLIBC_TUNABLES=glibc.cpu.hwcaps=$mask quietly "emulated-$cpu-native" "$py" "${smoke[@]}"
    quietly "emulated-$cpu-smoke" qemu-x86_64 -cpu "$cpu" "$py" "${smoke[@]}"
    grep -v -F 'qemu-x86_64: warning' "$LOGS/emulated-$cpu-smoke.log" >"$out.txt" || true
    if ! cmp -s "$LOGS/emulated-$cpu-native.log" "$out.txt"; then
      echo "emulated $cpu: other bits than natively under hwcaps $mask in:" >&2
      diff "$LOGS/emulated-$cpu-native.log" "$out.txt" | grep -E '^[<>]' | cut -d: -f1 | sort -u | head -n 20 >&2
      return 1
    fi
    echo "  $cpu: $(wc -l <"$out.txt") lines of values as natively under hwcaps $mask"
  done
}

# Every step ends its stage when it fails (set -e does not hold in a function
# called as the left side of ||).
fuzz_build() {
  quietly configure-fuzz env CC=clang-14 CXX=clang++-14 cmake -S "$ROOT/tests/fuzz" -B "$FUZZ_BUILD" "${STRICT[@]}"
  quietly build-fuzz cmake --build "$FUZZ_BUILD" -j "$JOBS"
}

# Fuzzes for $1 seconds from the tree's corpus; a crash or a broken invariant
# leaves its input in build/fuzz/ and fails the stage.
fuzz_for() {
  local seconds=$1 log="$LOGS/fuzz.log"
  mkdir -p "$FUZZ_BUILD/found"
  # -runs=0 executes every corpus input once and stops.
  quietly fuzz-replay "$FUZZ_BUILD/kestrava_fuzz" -runs=0 -timeout=10 "$FUZZ_CORPUS"
  if ! "$FUZZ_BUILD/kestrava_fuzz" -max_total_time="$seconds" -max_len=512 -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$FUZZ_BUILD/" "$FUZZ_BUILD/found" "$FUZZ_CORPUS" >"$log" 2>&1; then
    grep -E 'invariant broken|ERROR|SUMMARY|Test unit written' "$log" | head -n 20 >&2
    return 1
  fi
  echo "  $(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$') runs in $seconds s," \
    "$(find "$FUZZ_CORPUS" -type f | wc -l) corpus inputs replayed"
}

stage_fuzz() {
  fuzz_build
  fuzz_for "${FUZZ_SECONDS:-60}"
}

# The core tests that map and unmap large pages (LARGE_PAGE_TESTS), built
# with the undefined-behaviour sanitizer only.
LARGE_PAGE_TESTS='LargePages.*:SplineFitPasses.*:LinearBits.FitsAcrossTheLargePageSize*'
stage_ubsan() {
  local dir="$ROOT/build/ubsan" flags="-fsanitize=undefined -fno-sanitize-recover=all"
  quietly configure-ubsan cmake -S "$ROOT" -B "$dir" -DKESTRAVA_BUILD_TESTS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "${STRICT[@]}" -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags"
  quietly build-ubsan cmake --build "$dir" -j "$JOBS" --target kestrava_core_tests
  quietly ubsan-large-pages env UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$dir/tests/kestrava_core_tests" --gtest_filter="$LARGE_PAGE_TESTS"
  echo "  $(grep -cE '^\[       OK \]' "$LOGS/ubsan-large-pages.log") large-page tests passed"
}

# The C hosts are compiled and linked by the C compiler driver, as C hosts
# are: no C++ runtime of their own, whatever the library's one-time set-up
# needs from it.
stage_tsan() {
  local dir="$ROOT/build/tsan" flags=-fsanitize=thread
  quietly configure-tsan env CC=cc cmake -S "$ROOT" -B "$dir" -DKESTRAVA_BUILD_TESTS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "${STRICT[@]}" -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags"
  quietly build-tsan cmake --build "$dir" -j "$JOBS" --target kestrava_c_threads kestrava_c_late_exit
  local tsan=(env TSAN_OPTIONS="halt_on_error=1 exitcode=66")
  quietly tsan-threads "${tsan[@]}" "$dir/tests/kestrava_c_threads"
  # Rounds 1 to 3: the sanitizer ends its own state of a thread in the last
  # destructor round, so no instrumented code can run there.
  quietly tsan-late-exit "${tsan[@]}" "$dir/tests/kestrava_c_late_exit" 3
}

# Valgrind on the release build (no sanitizer runtime in the way); any error
# or definite leak fails. The Python module runs under valgrind too, in the
# newest Python set-up: there the interpreter, its loader and NumPy report
# errors and definite leaks of their own at exit (blocks CPython does not
# free, reads the loader and the interpreter make on purpose), which are no
# faults of ours and which no list of suppressions keeps up with across
# interpreter builds. So only reports with a frame in one of our objects
# fail that run: an error in our code, or anything we made and lost.
stage_memcheck() {
  local release="$ROOT/build/release"
  local memcheck=(valgrind -q --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite)
  quietly memcheck-c-host "${memcheck[@]}" "$release/tests/kestrava_c_host" "$release/libkestrava.so"
  quietly memcheck-late-exit "${memcheck[@]}" "$release/tests/kestrava_c_late_exit"
  quietly memcheck-replay "${memcheck[@]}" "$release/tests/fuzz/kestrava_fuzz_replay" "$FUZZ_CORPUS"
  quietly memcheck-large-pages "${memcheck[@]}" "$release/tests/kestrava_core_tests" --gtest_filter="$LARGE_PAGE_TESTS"
  [ -n "$NEWEST_SETUP" ] || { echo "memcheck: the python_builds stage comes first" >&2; return 1; }
  local -n newest=$NEWEST_SETUP
  memcheck_python "${newest[python]}"
}

# tests/python/memcheck_run.py under valgrind with the interpreter $1, its
# own allocator off so that every object is a block valgrind follows.
memcheck_python() {
  local py=$1 xml="$LOGS/memcheck-python.xml"
  quietly memcheck-python env PYTHONMALLOC=malloc valgrind --xml=yes --xml-file="$xml" --num-callers=40 \
    --leak-check=full --show-leak-kinds=definite --errors-for-leak-kinds=definite \
    "$py" "$ROOT/tests/python/memcheck_run.py"
  "$py" - "$xml" <<'EOF_PY'
import re
import sys
import xml.etree.ElementTree as ET

OURS = re.compile(r"/(lib)?kestrava[^/]*\.so[.0-9]*$")
reports = ET.parse(sys.argv[1]).getroot().findall("error")
ours = [r for r in reports if any(OURS.search(obj.text or "") for obj in r.iter("obj"))]
for report in ours:
    what = report.find("what")
    text = what.text if what is not None else report.find("xwhat").findtext("text")
    frames = [f.findtext("fn") or f.findtext("obj") or "?" for f in report.iter("frame")]
    print(f"{report.findtext('kind')}: {text}\n    " + "\n    ".join(frames[:12]))
print(f"memcheck python: {len(ours)} of {len(reports)} reports in kestrava")
sys.exit(1 if ours else 0)
EOF_PY
}

# The extension built with -fsanitize=address,undefined in a virtual
# environment of its own, the runtimes preloaded. The interpreter's own
# allocations at exit are no leaks of ours, so leak detection is off; every
# sanitizer report fails the run.
stage_python_asan() {
  local run_env=(LD_PRELOAD="$(gcc -print-file-name=libasan.so) $(gcc -print-file-name=libubsan.so)"
    PYTHONMALLOC=malloc ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 KESTRAVA_SANITIZED=1)
  build_venv asan python3 latest
  build_wheel asan "$VENV_PY" "$ROOT" --config-settings=cmake.define.KESTRAVA_SANITIZE=ON \
    --config-settings=cmake.build-type=RelWithDebInfo "${STRICT_WHEEL[@]}"
  install_wheel "${run_env[@]}" asan python3 latest "$ROOT/requirements-test.txt"
  pytest_in "${run_env[@]}" "$PY" "$KESTRAVA_BUILD_SHA256" "$ROOT/build/asan/libkestrava.so" c_api python
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  cd "$ROOT"
  WANT=()
  want_build_packages
  want_packages $FUZZ_PACKAGES
  install_wanted_packages
  FUZZ_SECONDS=${FUZZ_SECONDS:-1800} stage_fuzz
  echo "new inputs: $FUZZ_BUILD/found (merge them with: $FUZZ_BUILD/kestrava_fuzz -merge=1 $FUZZ_CORPUS $FUZZ_BUILD/found)"
fi
