#!/usr/bin/env bash
# Runs the benchmarks: the C++ core benchmarks, then the Python ones against
# NumPy and SciPy, each measured side by side in one process. Everything is
# built before anything is timed.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$ROOT"
WANT=()
want_build_packages python3
install_wanted_packages
python_tag python3
setup_python "$TAG" python3 latest "$ROOT/requirements-test.txt"

mkdir -p build/bench
programs=()
for src in bench/*.cpp; do
  exe="build/bench/$(basename "$src" .cpp)"
  quietly "bench-build-$(basename "$src" .cpp)" \
    g++ -std=c++23 -O3 -ffp-contract=off -fno-fast-math -Isrc "$src" src/core/*.cpp -o "$exe"
  programs+=("$exe")
done
for exe in "${programs[@]}"; do
  "$exe"
  echo
done
for script in bench/*.py; do
  "$PY" "$script"
  echo
done
