#!/usr/bin/env bash
# Runs the benchmarks: the C++ core benchmarks, then the Python ones against
# NumPy and SciPy, each measured side by side in one process.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$ROOT"
install_system_packages
quietly configure-bench cmake -S . -B build/bench -DKESTRAVA_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release
quietly build-bench cmake --build build/bench -j "$(nproc)"
for src in bench/*.cpp; do
  "build/bench/$(basename "$src" .cpp)"
  echo
done
py=$(python_env python3)
for script in bench/*.py; do
  "$py" "$script"
  echo
done
