#!/usr/bin/env bash
# Builds and runs every test suite, stage by stage; the first failing stage
# ends the run with a non-zero status. A stage is a function stage_NAME and a
# name in STAGES, in the order they run; NEEDS names the stages whose results
# it uses.
#
#   scripts/test.sh                        every stage
#   scripts/test.sh release python_suites  those stages, after what they need
#   STAGES="release python_suites" scripts/test.sh    the same
#   PYTHON_SETUPS=one                      one Python set-up (python3, latest
#                                          releases) in place of every one
STAGES_ASKED=${STAGES:-}
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$ROOT/scripts/reliability.sh"
cd "$ROOT"
JOBS=${JOBS:-$(nproc)}
# The wheel builds (CMake under pip) as parallel as the rest.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$JOBS}

STAGES=(
  packages        # Debian packages the build and the suites need
  format          # every C and C++ file laid out as .clang-format says
  python_builds   # kestrava's wheel for every CPython here, each in a lowest and a latest set-up
  release         # C++ core and C-face tests, C consumers of an installed prefix
  sanitizers      # the same under address and undefined-behaviour sanitizers
  python_suites   # ctypes and Python suites and type stubs on every set-up
  vector_widths   # the same on the newest set-up under each narrower vector width
  emulated        # processors without AVX-512 or AVX2 (qemu): load-time choice, C host, bits
  readme          # every example of the README, as a user runs it
  scripts         # the scripts' own functions; broken builds fail every command
  ubsan           # large-page placement under the undefined-behaviour sanitizer alone
  fuzz            # corpus replay and a minute of fuzzing of the C face
  tsan            # C threads on own and shared handles under ThreadSanitizer
  memcheck        # C host and corpus replay under valgrind
  python_asan     # ctypes and Python suites on a sanitizer build of the extension
)

# The stages each stage uses the results of (run first when it is asked for
# alone); a stage not named here needs only the packages.
declare -A NEEDS=(
  [packages]=""
  [python_suites]="python_builds release"
  [vector_widths]="python_builds release"
  [emulated]="python_builds release"
  [readme]="python_builds"
  [scripts]="python_builds"
  [memcheck]="release python_builds"
  [python_asan]="sanitizers"
)

# Python set-ups, by index: names, interpreters and module hashes. The first
# is python3 with every requirement at its lower bound for that interpreter;
# then each CPython here, lowest and latest; NEWEST_SETUP is the newest
# CPython with the latest releases.
PY_NAMES=() PY_PATHS=() PY_HASHES=() PY_BOUNDS=()
NEWEST_SETUP=0
PYTHON_SETUPS=${PYTHON_SETUPS:-all}

stage_packages() {
  find_pythons
  WANT=()
  want_build_packages python3 ${PYTHONS[@]+"${PYTHONS[@]}"}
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

add_setup() { PY_NAMES+=("$1") PY_PATHS+=("$PY") PY_HASHES+=("$KESTRAVA_BUILD_SHA256") PY_BOUNDS+=("$2"); }

# One wheel per interpreter, built with its lowest build requirements, serves
# its lowest and its latest set-up: the module is built against the NumPy 2
# headers, which serve every NumPy from the lowest on at run time.
setup_both() {
  local python=$1
  python_tag "$python"
  build_venv "$TAG-build" "$python" lowest
  build_wheel "$TAG" "$VENV_PY"
  install_wheel "$TAG-lowest" "$python" lowest "$ROOT/requirements-test.txt"
  add_setup "$TAG-lowest" lowest
  install_wheel "$TAG" "$python" latest "$ROOT/requirements-test.txt"
  add_setup "$TAG" latest
  echo "  $TAG: $("$python" -c 'import sys; print(sys.executable)'), lowest and latest"
}

stage_python_builds() {
  WHEEL_SETTINGS=("${STRICT_WHEEL[@]}")
  if [ "$PYTHON_SETUPS" = one ]; then
    python_tag python3
    build_venv "$TAG" python3 latest
    build_wheel "$TAG" "$VENV_PY"
    install_wheel "$TAG" python3 latest "$ROOT/requirements-test.txt"
    add_setup "$TAG" latest
  else
    find_pythons
    local python
    setup_both python3
    for python in ${PYTHONS[@]+"${PYTHONS[@]}"}; do
      python_tag "$python"
      [ "$TAG" != "${PY_NAMES[0]%-lowest}" ] || continue
      setup_both "$python"
    done
  fi
  # The interpreters this run tests, for the packaging test's classifiers.
  KESTRAVA_TESTED_PYTHONS=$(printf '%s\n' "${PY_NAMES[@]}" | sed -E 's/^py([0-9.]+).*/\1/' | sort -uV | tr '\n' ' ')
  export KESTRAVA_TESTED_PYTHONS
  # The newest interpreter's latest set-up.
  local i newest=""
  for i in "${!PY_NAMES[@]}"; do
    [ "${PY_BOUNDS[$i]}" = latest ] || continue
    if [ -z "$newest" ] || version_at_least "${PY_NAMES[$i]#py}" "$newest"; then
      NEWEST_SETUP=$i newest=${PY_NAMES[$i]#py}
    fi
  done
  WHEEL_SETTINGS=()
}

run_ctest() {
  local dir=$1 log
  log="$LOGS/ctest-$(basename "$dir").log"
  with_ticker "ctest-$(basename "$dir")" to_log "$log" ctest --test-dir "$dir" -j "$JOBS" --output-on-failure \
    --no-tests=error || { grep -v -E '^ *(Start|[0-9]+/[0-9]+ Test) ' "$log" | tail -n 60; return 1; }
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
# module but the one this run built. PY_RUN_ENV adds variables;
# KESTRAVA_BOUNDS says which bounds the set-up took.
pytest_in() {
  local py=$1 hash=$2 lib=$3
  shift 3
  # The progress lines of dots go; failures, ticks and the summary stay.
  (cd tests && env ${PY_RUN_ENV[@]+"${PY_RUN_ENV[@]}"} KESTRAVA_LIB="$lib" KESTRAVA_BUILD_SHA256="$hash" \
    "$py" -m pytest -q -p no:cacheprovider -p build_stamp "$@") | sed -u -E '/^[.sxXFE]+ *\[ *[0-9]+%\]$/d'
}

# pytest in the Python set-up $1 (an index).
run_pytest() {
  local i=$1
  shift
  KESTRAVA_BOUNDS=${PY_BOUNDS[$i]} pytest_in "${PY_PATHS[$i]}" "${PY_HASHES[$i]}" \
    "$ROOT/build/release/libkestrava.so" "$@"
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
  local mask
  for mask in -AVX512F -AVX512F,-AVX2; do
    echo "== ${PY_NAMES[$NEWEST_SETUP]}, hwcaps $mask"
    GLIBC_TUNABLES=glibc.cpu.hwcaps=$mask run_pytest "$NEWEST_SETUP" c_api python
  done
}

# Single tests of these run for minutes (a wheel built as a user builds it,
# whole make runs): the ticker says they are still at it.
stage_readme() { with_ticker readme run_pytest 0 docs; }

stage_scripts() { with_ticker scripts run_pytest 0 scripts mutation; }

# Runs the stages asked for (arguments, else STAGES from the environment,
# else all), each after the stages it needs, in the order of STAGES; its last
# line says that every stage passed, or which one failed.
declare -A CHOSEN=()
choose() {
  local stage=$1 need
  [ -z "${CHOSEN[$stage]:-}" ] || return 0
  declare -F "stage_$stage" >/dev/null || { echo "no stage '$stage'; the stages: ${STAGES[*]}" >&2; return 1; }
  CHOSEN[$stage]=1
  for need in packages ${NEEDS[$stage]:-}; do choose "$need"; done
}

run_stages() {
  local asked=("$@") stage
  [ ${#asked[@]} -gt 0 ] || read -r -a asked <<<"${STAGES_ASKED:-${STAGES[*]}}"
  for stage in "${asked[@]}"; do choose "$stage"; done
  RUNNING="" RAN=0 RUN_START=$SECONDS
  trap '[ -z "$RUNNING" ] || echo "stage $RUNNING FAILED after $((SECONDS - start)) s ($RAN stages passed before it, $((SECONDS - RUN_START)) s in all)"' EXIT
  for stage in "${STAGES[@]}"; do
    [ -n "${CHOSEN[$stage]:-}" ] || continue
    start=$SECONDS RUNNING=$stage
    timed_stage "$stage" "stage_$stage"
    RUNNING="" RAN=$((RAN + 1))
  done
  echo "every stage passed: $RAN stages in $((SECONDS - RUN_START)) s"
}

[ "${BASH_SOURCE[0]}" != "$0" ] || run_stages "$@"
