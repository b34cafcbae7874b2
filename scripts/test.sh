#!/usr/bin/env bash
# Builds and runs every test suite, stage by stage; the first failing stage
# ends the run with a non-zero status. A stage is a function stage_NAME (here,
# or in scripts/reliability.sh for emulated, ubsan, fuzz, tsan, memcheck and
# python_asan) and a name in STAGES, in the order they run; NEEDS names the
# stages whose results it uses, DEBIAN the packages it uses.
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
# The wheel builds (CMake under pip) as parallel as the rest.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$JOBS}

STAGES=(
  packages        # the Debian packages the stages of this run use (DEBIAN)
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
  [python_suites]="python_builds release"
  [vector_widths]="python_builds release"
  [emulated]="python_builds release"
  [readme]="python_builds"
  [scripts]="python_builds"
  [memcheck]="release python_builds"
  [python_asan]="sanitizers"
)

# The Debian packages each stage uses itself (those of the stages it needs
# come with them): "build" is the toolchain of want_build_packages, "python3"
# the headers and venv of python3, the rest are Debian's names.
declare -A DEBIAN=(
  [format]="clang-format-14"
  [python_builds]="build python3"
  [release]="build libgtest-dev pkg-config"
  [sanitizers]="build libgtest-dev"
  [python_suites]="binutils"
  [vector_widths]="binutils"
  [emulated]="qemu-user"
  [readme]="build pkg-config python3"
  [ubsan]="build libgtest-dev"
  [fuzz]="build $FUZZ_PACKAGES"
  [tsan]="build libgtest-dev"
  [memcheck]="valgrind"
  [python_asan]="build python3"
)
# The emulated stage runs on x86-64 only.
[ "$(uname -m)" = x86_64 ] || DEBIAN[emulated]=""

# Sets WANT to the Debian packages that the stages given use and this
# machine lacks, each once.
want_stage_packages() {
  local stage word package once=()
  WANT=()
  for stage in "$@"; do
    for word in ${DEBIAN[$stage]:-}; do
      case $word in
        build) want_build_packages ;;
        python3) want_python_packages python3 ;;
        *) want_packages "$word" ;;
      esac
    done
  done
  for package in ${WANT[@]+"${WANT[@]}"}; do
    [[ " ${once[*]} " = *" $package "* ]] || once+=("$package")
  done
  WANT=(${once[@]+"${once[@]}"})
}

# What the stages of this run use, installed before any of them runs.
stage_packages() {
  local stage chosen=()
  for stage in "${STAGES[@]}"; do [ -z "${CHOSEN[$stage]:-}" ] || chosen+=("$stage"); done
  want_stage_packages "${chosen[@]}"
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

# The Python set-ups, each a record: an associative array SETUP_<n> with its
# name (that of its venv), python (the venv's interpreter), hash (of the
# module built for it) and bounds (lowest or latest). SETUPS names the
# records: first python3 with every requirement at its lower bound for that
# interpreter, then each CPython here, lowest and latest. NEWEST_SETUP names
# the newest CPython's latest one.
SETUPS=() NEWEST_SETUP=""
PYTHON_SETUPS=${PYTHON_SETUPS:-all}

# Adds the set-up $1 with bounds $2 of the wheel just installed (PY,
# KESTRAVA_BUILD_SHA256).
add_setup() {
  local record=SETUP_${#SETUPS[@]}
  declare -gA "$record"
  local -n setup=$record
  setup=([name]="$1" [bounds]="$2" [python]="$PY" [hash]="$KESTRAVA_BUILD_SHA256")
  SETUPS+=("$record")
}

# One wheel per interpreter, built with its lowest build requirements, serves
# its lowest and its latest set-up: the module is built against the NumPy 2
# headers, which serve every NumPy from the lowest on at run time.
setup_both() {
  local python=$1
  python_tag "$python"
  build_venv "$TAG-build" "$python" lowest
  build_wheel "$TAG" "$VENV_PY" "$ROOT" "${STRICT_WHEEL[@]}"
  install_wheel "$TAG-lowest" "$python" lowest "$ROOT/requirements-test.txt"
  add_setup "$TAG-lowest" lowest
  install_wheel "$TAG" "$python" latest "$ROOT/requirements-test.txt"
  add_setup "$TAG" latest
  echo "  $TAG: $("$python" -c 'import sys; print(sys.executable)'), lowest and latest"
}

stage_python_builds() {
  if [ "$PYTHON_SETUPS" = one ]; then
    python_tag python3
    build_venv "$TAG" python3 latest
    build_wheel "$TAG" "$VENV_PY" "$ROOT" "${STRICT_WHEEL[@]}"
    install_wheel "$TAG" python3 latest "$ROOT/requirements-test.txt"
    add_setup "$TAG" latest
  else
    find_pythons
    local python first
    python_tag python3
    first=$TAG
    setup_both python3
    for python in ${PYTHONS[@]+"${PYTHONS[@]}"}; do
      python_tag "$python"
      [ "$TAG" != "$first" ] || continue
      setup_both "$python"
    done
  fi
  survey_setups
}

# Exports KESTRAVA_TESTED_PYTHONS, the versions of the interpreters this run
# tests (for the packaging test's classifiers), and sets NEWEST_SETUP.
survey_setups() {
  local record versions=() newest=""
  for record in "${SETUPS[@]}"; do
    local -n setup=$record
    versions+=("${setup[name]#py}")
    [ "${setup[bounds]}" = latest ] || continue
    if [ -z "$newest" ] || version_at_least "${setup[name]#py}" "$newest"; then
      NEWEST_SETUP=$record newest=${setup[name]#py}
    fi
  done
  KESTRAVA_TESTED_PYTHONS=$(printf '%s\n' "${versions[@]%-lowest}" | sort -uV | tr '\n' ' ')
  export KESTRAVA_TESTED_PYTHONS
}

# ctest in the build folder $1; before its summary, the reason of each
# skipped test, from its output in ctest's JUnit report.
run_ctest() {
  local dir=$1 log report
  log="$LOGS/ctest-$(basename "$dir").log" report="$LOGS/ctest-$(basename "$dir").xml"
  with_ticker "ctest-$(basename "$dir")" to_log "$log" ctest --test-dir "$dir" -j "$JOBS" --output-on-failure \
    --no-tests=error --output-junit "$report" || { grep -v -E '^ *(Start|[0-9]+/[0-9]+ Test) ' "$log" | tail -n 60; return 1; }
  skip_reasons "$report"
  echo "$(basename "$dir"): $(grep -E 'tests passed' "$log")"
}

# One line per reason of the skipped tests in the JUnit report $1: how many,
# the first one's name, and the text GoogleTest gives after "Skipped".
skip_reasons() {
  python3 - "$1" <<'EOF_PY'
import re
import sys
import xml.etree.ElementTree as ET

reasons = {}
for case in ET.parse(sys.argv[1]).getroot().iter("testcase"):
    if case.find("skipped") is not None:
        found = re.search(r": Skipped\n(.+)", case.findtext("system-out") or "")
        reasons.setdefault(found.group(1) if found else "(no reason in its output)", []).append(case.get("name"))
for reason, names in reasons.items():
    more = f" and {len(names) - 1} more" if len(names) > 1 else ""
    print(f"SKIPPED [{len(names)}] {names[0]}{more}: {reason}")
EOF_PY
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

# pytest_in [VAR=VALUE...] PYTHON HASH LIB [PYTEST_ARG...]
# pytest with PYTHON in the environment given, expecting the module hash
# HASH, the C-face tests over the library LIB, from the tests folder so that
# the installed module is imported, not anything in the tree; build_stamp
# refuses any module but the one this run built.
pytest_in() {
  local run_env=()
  while is_assignment "${1:-}"; do run_env+=("$1"); shift; done
  local py=$1 hash=$2 lib=$3
  shift 3
  # The progress lines of dots go; failures, ticks, the reason of each skip
  # and the summary stay.
  (cd tests && env ${run_env[@]+"${run_env[@]}"} KESTRAVA_LIB="$lib" KESTRAVA_BUILD_SHA256="$hash" \
    "$py" -m pytest -q -rs -p no:cacheprovider -p build_stamp "$@") | sed -u -E '/^[.sxXFE]+ *\[ *[0-9]+%\]$/d'
}

# run_pytest SETUP [VAR=VALUE...] [PYTEST_ARG...]
# pytest in the Python set-up SETUP (a record's name) over the release
# library; KESTRAVA_BOUNDS says which bounds the set-up took.
run_pytest() {
  local -n setup=$1
  shift
  local run_env=()
  while is_assignment "${1:-}"; do run_env+=("$1"); shift; done
  pytest_in ${run_env[@]+"${run_env[@]}"} KESTRAVA_BOUNDS="${setup[bounds]}" "${setup[python]}" "${setup[hash]}" \
    "$ROOT/build/release/libkestrava.so" "$@"
}

stage_python_suites() {
  local record
  for record in "${SETUPS[@]}"; do
    local -n setup=$record
    echo "== ${setup[name]}: $("${setup[python]}" -c 'import sys, numpy; print("Python %d.%d.%d" % sys.version_info[:3], "NumPy", numpy.__version__)')"
    run_pytest "$record" c_api python
  done
}

# The narrower vector kernels on x86-64 (the core tests run every width
# already): glibc's hwcaps tunable masks the features the libraries' load-time
# choice asks for.
stage_vector_widths() {
  [ "$(uname -m)" = x86_64 ] || return 0
  local -n newest=$NEWEST_SETUP
  local mask
  for mask in -AVX512F -AVX512F,-AVX2; do
    echo "== ${newest[name]}, hwcaps $mask"
    run_pytest "$NEWEST_SETUP" GLIBC_TUNABLES=glibc.cpu.hwcaps=$mask c_api python
  done
}

# Single tests of these run for minutes (a wheel built as a user builds it,
# whole make runs): the ticker says they are still at it.
stage_readme() { with_ticker readme run_pytest "${SETUPS[0]}" docs; }

stage_scripts() { with_ticker scripts run_pytest "${SETUPS[0]}" scripts mutation; }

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
