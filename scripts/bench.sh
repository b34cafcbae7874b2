#!/usr/bin/env bash
# Runs the benchmarks: the C++ core benchmarks, then the Python ones against
# NumPy and SciPy, each measured side by side in one process.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$ROOT"
install_system_packages
mkdir -p build/bench
for src in bench/*.cpp; do
  exe="build/bench/$(basename "$src" .cpp)"
  g++ -std=c++23 -O3 -ffp-contract=off -fno-fast-math -Isrc "$src" src/core/*.cpp -o "$exe"
  "$exe"
  echo
done
py=$(python_env python3)
for script in bench/*.py; do
  "$py" "$script"
  echo
done
