#!/usr/bin/env bash
# Builds and runs every test suite, stage by stage; the first failing stage
# ends the run with a non-zero status. A stage is a function stage_NAME and a
# name in STAGES.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$ROOT/scripts/reliability.sh"
cd "$ROOT"
JOBS=$(nproc)

STAGES=(
  packages        # Debian packages the build and the suites need
  format          # every C and C++ file laid out as .clang-format says
  python_builds   # kestrava's wheel for the oldest and the newest Python set-up
  release         # C++ core and C-face tests, C consumers of an installed prefix
  sanitizers      # the same under address and undefined-behaviour sanitizers
  python_suites   # ctypes and Python suites and type stubs on both set-ups
  vector_widths   # the same on the newest set-up under each narrower vector width
  emulated        # processors without AVX-512 or AVX2 (qemu): load-time choice, C host, bits
  readme          # every example of the README, as a user runs it
  scripts         # the scripts' own functions; broken builds fail every command
  fuzz            # corpus replay and a minute of fuzzing of the C face
  tsan            # C threads on own and shared handles under ThreadSanitizer
  memcheck        # C host and corpus replay under valgrind
  python_asan     # ctypes and Python suites on a sanitizer build of the extension
)

# Python set-ups: the oldest is python3 with every requirement at its lower
# bound (NumPy 1.26 at run time), the newest the newest CPython here with the
# latest releases. Names, interpreters and module hashes, by index.
PY_NAMES=() PY_PATHS=() PY_HASHES=()

stage_packages() {
  newest_python
  WANT=()
  want_build_packages python3 ${NEWEST:+"$NEWEST"}
  want_test_packages
  install_wanted_packages
}

# clang-format of one release, so that the check does not move with the
# machine's default version.
stage_format() {
  local files=() log="$LOGS/format.log"
  mapfile -t files < <(find src include tests bench examples -type f \
    \( -name '*.c' -o -name '*.h' -o -name '*.cpp' -o -name '*.hpp' \) | sort)
  clang-format-14 --dry-run --Werror "${files[@]}" >"$log" 2>&1 \
    || { grep -E 'error:' "$log" | cut -d: -f1 | sort -u; echo "format: clang-format-14 -i lays these out"; return 1; }
  echo "format: ${#files[@]} files as .clang-format says"
}

stage_python_builds() {
  newest_python
  WHEEL_SETTINGS=("${STRICT_WHEEL[@]}")
  python_tag python3
  setup_python "$TAG-lowest" python3 lowest "$ROOT/requirements-test.txt"
  PY_NAMES+=("$TAG-lowest") PY_PATHS+=("$PY") PY_HASHES+=("$KESTRAVA_BUILD_SHA256")
  python_tag "${NEWEST:-python3}"
  setup_python "$TAG" "${NEWEST:-python3}" latest "$ROOT/requirements-test.txt"
  PY_NAMES+=("$TAG") PY_PATHS+=("$PY") PY_HASHES+=("$KESTRAVA_BUILD_SHA256")
  WHEEL_SETTINGS=()
}

run_ctest() {
  local dir=$1 log
  log="$LOGS/ctest-$(basename "$dir").log"
  ctest --test-dir "$dir" -j "$JOBS" --output-on-failure --no-tests=error >"$log" 2>&1 \
    || { grep -v -E '^ *(Start|[0-9]+/[0-9]+ Test) ' "$log" | tail -n 60; return 1; }
  echo "$(basename "$dir"): $(grep -E 'tests passed' "$log")"
}

stage_release() {
  quietly configure-release cmake -S . -B build/release -DKESTRAVA_BUILD_TESTS=ON -DCMAKE_BUILD_TYPE=Release \
    "${STRICT[@]}"
  quietly build-release cmake --build build/release -j "$JOBS"
  run_ctest build/release
}

stage_sanitizers() {
  quietly configure-asan cmake -S . -B build/asan -DKESTRAVA_BUILD_TESTS=ON -DKESTRAVA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
    "${STRICT[@]}"
  quietly build-asan cmake --build build/asan -j "$JOBS"
  run_ctest build/asan
}

# pytest with the interpreter $1, expecting the module hash $2, the C-face
# tests over the library $3, from the tests folder so that the installed
# module is imported, not anything in the tree; build_stamp refuses any
# module but the one this run built. PY_RUN_ENV adds variables.
pytest_in() {
  local py=$1 hash=$2 lib=$3
  shift 3
  (cd tests && env ${PY_RUN_ENV[@]+"${PY_RUN_ENV[@]}"} KESTRAVA_LIB="$lib" KESTRAVA_BUILD_SHA256="$hash" \
    "$py" -m pytest -q -p no:cacheprovider -p build_stamp "$@")
}

# pytest in the Python set-up $1 (an index).
run_pytest() {
  local i=$1
  shift
  pytest_in "${PY_PATHS[$i]}" "${PY_HASHES[$i]}" "$ROOT/build/release/libkestrava.so" "$@"
}

stage_python_suites() {
  local i
  for i in "${!PY_NAMES[@]}"; do
    echo "== ${PY_NAMES[$i]}: $("${PY_PATHS[$i]}" -c 'import sys, numpy; print("Python %d.%d.%d" % sys.version_info[:3], "NumPy", numpy.__version__)')"
    run_pytest "$i" c_api python
  done
}

# The narrower vector kernels on x86-64 (the core tests run every width
# already): glibc's hwcaps tunable masks the features the libraries' load-time
# choice asks for.
stage_vector_widths() {
  [ "$(uname -m)" = x86_64 ] || return 0
  local i=$((${#PY_NAMES[@]} - 1)) mask
  for mask in -AVX512F -AVX512F,-AVX2; do
    echo "== ${PY_NAMES[$i]}, hwcaps $mask"
    GLIBC_TUNABLES=glibc.cpu.hwcaps=$mask run_pytest "$i" c_api python
  done
}

stage_readme() { run_pytest 0 docs; }

stage_scripts() { run_pytest 0 scripts; }

for stage in "${STAGES[@]}"; do
  start=$SECONDS
  "stage_$stage"
  echo "-- $stage: $((SECONDS - start)) s"
done

