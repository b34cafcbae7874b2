#!/usr/bin/env bash
# Runs the benchmarks: the C++ core benchmarks and the C hosts' one against
# GSL, Boost.Math and oneMKL, then the Python ones against NumPy and SciPy, each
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
# oneMKL's Data Fitting, from the pip package mkl-devel (headers and
# libmkl_rt) in a venv of the benchmark's own; without it the C hosts'
# benchmark says that it skips those rows.
MKL_ROOT=
make_venv bench-mkl python3
if [ -f "$ROOT/.venv/bench-mkl/include/mkl_df.h" ] \
  || with_ticker pip-mkl to_log "$LOGS/pip-mkl.log" "$VENV_PY" -m pip install mkl-devel; then
  MKL_ROOT="$ROOT/.venv/bench-mkl"
else
  echo "mkl-devel could not be installed (build/logs/pip-mkl.log): the oneMKL rows will be skipped"
fi

# The C++ benchmarks are CMake targets: the library's own flags and its
# per-level vector-kernel objects.
quietly configure-bench cmake -S . -B build/bench -DKESTRAVA_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release \
  "-DKESTRAVA_MKL_ROOT=$MKL_ROOT"
quietly build-bench cmake --build build/bench -j "$(nproc)"
for src in bench/*.cpp; do
  "build/bench/$(basename "$src" .cpp)"
  echo
done
for script in bench/bench_*.py; do
  "$PY" "$script"
  echo
done
