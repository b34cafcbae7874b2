#!/usr/bin/env bash
# Builds and runs every test suite: the core and C-face tests (plain and under
# address/undefined sanitizers), then the ctypes and Python suites on the
# default python3 and on the newest CPython here.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$ROOT"
install_system_packages
JOBS=$(nproc)

run_ctest() {
  local dir=$1
  ctest --test-dir "$dir" -j "$JOBS" --output-on-failure --no-tests=error >"$LOGS/ctest-$(basename "$dir").log" 2>&1 \
    || { grep -v -E '^ *(Start|[0-9]+/[0-9]+ Test) ' "$LOGS/ctest-$(basename "$dir").log" | tail -n 60; return 1; }
  echo "$(basename "$dir"): $(grep -E 'tests passed' "$LOGS/ctest-$(basename "$dir").log")"
}

quietly configure-release cmake -S . -B build/release -DKESTRAVA_BUILD_TESTS=ON -DCMAKE_BUILD_TYPE=Release
quietly build-release cmake --build build/release -j "$JOBS"
run_ctest build/release

quietly configure-asan cmake -S . -B build/asan -DKESTRAVA_BUILD_TESTS=ON -DKESTRAVA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
quietly build-asan cmake --build build/asan -j "$JOBS"
run_ctest build/asan

pythons=(python3)
newest=$(newest_python)
default_v=$(python3 -c 'import sys; print("%d.%d" % sys.version_info[:2])')
if [ -n "$newest" ] && [ "$("$newest" -c 'import sys; print("%d.%d" % sys.version_info[:2])')" != "$default_v" ]; then
  pythons+=("$newest")
fi
for p in "${pythons[@]}"; do
  py=$(python_env "$p")
  echo "== $("$py" -c 'import sys; print("Python %d.%d.%d" % sys.version_info[:3])')"
  # Run from the tests folder so the installed module is imported, not the tree.
  (cd tests && KESTRAVA_LIB="$ROOT/build/release/libkestrava.so" "$py" -m pytest -q -p no:cacheprovider c_api python)
done

source "$ROOT/scripts/reliability.sh"
reliability_all
