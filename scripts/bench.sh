#!/usr/bin/env bash
# Runs the benchmarks: the C++ core benchmarks and the C hosts' one against
# GSL and Boost.Math, then the Python ones against NumPy and SciPy, each
# measured side by side in one process. Everything is
# built before anything is timed.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$ROOT"
setup_default_python "$ROOT/requirements-test.txt"
# The C hosts' peers, from Debian's packages: GSL and Boost.Math (headers).
WANT=()
[ -f /usr/include/gsl/gsl_spline.h ] || WANT+=(libgsl-dev)
[ -f /usr/include/boost/math/interpolators/makima.hpp ] || WANT+=(libboost-math-dev)
install_wanted_packages

# The C++ benchmarks are CMake targets: the library's own flags and its
# per-level vector-kernel objects.
quietly configure-bench cmake -S . -B build/bench -DKESTRAVA_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release
quietly build-bench cmake --build build/bench -j "$(nproc)"
for src in bench/*.cpp; do
  "build/bench/$(basename "$src" .cpp)"
  echo
done
for script in bench/bench_*.py; do
  "$PY" "$script"
  echo
done
