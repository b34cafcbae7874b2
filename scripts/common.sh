# Shared by the demo, test and bench scripts: installs what a fresh machine
# lacks, prepares virtual environments and installs kestrava built from this
# tree into them.
#
# Every failing step ends the run with a non-zero status: errexit holds inside
# functions and command substitutions too, and functions hand results back in
# variables, never through $(...) of something that may fail.
set -euo pipefail
shopt -s inherit_errexit

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
LOGS="$ROOT/build/logs"
mkdir -p "$LOGS"
trap 'echo "${0##*/}: failed (status $?, line $LINENO)" >&2' ERR

# The test and reliability builds treat compiler warnings as errors (CMake and
# pip wheel settings); a build of one's own is lenient unless it asks the same.
STRICT=(-DKESTRAVA_WERROR=ON)
# pip's long option: the -C alias came only with pip 23.1, and the venvs of
# Debian 12's python3 bring pip 23.0.1.
STRICT_WHEEL=(--config-settings=cmake.define.KESTRAVA_WERROR=ON)
# Parallel jobs of builds and test runners; every core unless JOBS says.
# Sourced also where PATH holds no nproc (the scripts' own tests), so two
# jobs then.
[ -n "${JOBS:-}" ] || JOBS=$(nproc 2>/dev/null) || JOBS=2

# Every TICK seconds while the command "$@" runs, a line on standard output
# saying that step $1 is still at it, so that no long build or download
# passes in silence. The command's status is the function's.
TICK=${TICK:-45}
with_ticker() {
  local name=$1 ticker status=0 start=$SECONDS
  shift
  (
    trap - ERR
    while sleep "$TICK" >/dev/null 2>&1; do
      if [ -f "$LOGS/$name.log" ]; then
        echo "  ... $name still running ($((SECONDS - start)) s, log: build/logs/$name.log)"
      else
        echo "  ... $name still running ($((SECONDS - start)) s)"
      fi
    done
  ) &
  ticker=$!
  "$@" || status=$?
  kill "$ticker" 2>/dev/null || true
  wait "$ticker" 2>/dev/null || true
  return "$status"
}

to_log() { local log=$1; shift; "$@" >"$log" 2>&1; }

# Runs a noisy step with its output in a log; shows the log's tail on failure.
quietly() {
  local name=$1
  shift
  if ! with_ticker "$name" to_log "$LOGS/$name.log" "$@"; then
    echo "step '$name' failed; last lines of $LOGS/$name.log:" >&2
    tail -n 40 "$LOGS/$name.log" >&2
    return 1
  fi
}

# Runs the command "$@" as stage $1: its name when it starts, its seconds
# when it ends.
timed_stage() {
  local name=$1 begun=$SECONDS
  shift
  echo ">> $name"
  "$@"
  echo "-- $name: $((SECONDS - begun)) s"
}

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

version_at_least() { [ "$(printf '%s\n' "$2" "$1" | sort -V | head -n1)" = "$2" ]; }

cmake_ok() {
  command -v cmake >/dev/null || return 1
  local v
  v=$(cmake --version | head -n1 | grep -oE '[0-9]+\.[0-9]+' | head -n1)
  version_at_least "$v" 3.25
}

# One probe of an interpreter, "MAJOR.MINOR HEADERS VENV PREFIX" for a final,
# GIL-enabled CPython release: whether its development headers and its venv
# with ensurepip are there, and the prefix it was installed under (that of its
# base interpreter when it runs in a venv). Prints nothing for anything else.
PROBE='
import os, sys, sysconfig
if sys.implementation.name == "cpython" and sys.version_info.releaselevel == "final" \
        and not sysconfig.get_config_var("Py_GIL_DISABLED"):
    headers = os.path.isfile(os.path.join(sysconfig.get_paths()["include"], "Python.h"))
    try:
        import ensurepip, venv
        has_venv = True
    except ImportError:
        has_venv = False
    print("%d.%d" % sys.version_info[:2], "yes" if headers else "no", "yes" if has_venv else "no",
          sys.base_prefix)
'
probe_python() { "$1" -c "$PROBE" 2>/dev/null || true; }

# Adds to WANT the Debian packages that building with the interpreter $1
# still needs: its headers (python3.X-dev) and its venv (python3.X-venv).
# Only Debian's own interpreters (installed under /usr) get them that way;
# any other one that lacks them ends the run.
want_python_packages() {
  local python=$1 version headers has_venv prefix
  read -r version headers has_venv prefix <<<"$(probe_python "$python")" || true
  if [ -z "${version:-}" ]; then
    echo "$python is not a CPython release this project builds for" >&2
    return 1
  fi
  [ "$headers" = yes ] && [ "$has_venv" = yes ] && return 0
  if [ "$prefix" != /usr ]; then
    echo "$python (under $prefix) lacks its development headers or venv, and is not Debian's to install them for" >&2
    return 1
  fi
  [ "$headers" = yes ] || WANT+=("python$version-dev")
  [ "$has_venv" = yes ] || WANT+=("python$version-venv")
}

# Whether this machine has what the scripts use of the Debian package $1:
# the command or file they call on, not dpkg's record, so that a tool from
# elsewhere serves as well.
has_package() {
  case $1 in
    g++ | make | pkg-config | clang-format-14 | valgrind) command -v "$1" ;;
    binutils) command -v nm ;;
    cmake) cmake_ok ;;
    libgtest-dev) [ -f /usr/include/gtest/gtest.h ] ;;
    clang-14) command -v clang++-14 ;;
    libclang-rt-14-dev) compgen -G "/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-$(uname -m).a" ;;
    qemu-user) command -v qemu-x86_64 ;;
    *) echo "has_package: no probe for the Debian package $1" >&2; return 2 ;;
  esac >/dev/null
}

# Adds to WANT each Debian package given that this machine lacks.
want_packages() {
  local package
  for package in "$@"; do has_package "$package" || WANT+=("$package"); done
}

# Debian packages that building kestrava needs: a C/C++ toolchain, make,
# CMake, and the headers and venv of each interpreter given.
BUILD_PACKAGES=(g++ make binutils cmake)
want_build_packages() {
  want_packages "${BUILD_PACKAGES[@]}"
  local python
  for python in "$@"; do want_python_packages "$python"; done
}

install_wanted_packages() {
  [ ${#WANT[@]} -gt 0 ] || return 0
  echo "installing Debian packages: ${WANT[*]}"
  # Another apt user may hold the lock for a while: wait for it.
  quietly apt-update as_root apt-get -o DPkg::Lock::Timeout=600 update
  quietly apt-install as_root env DEBIAN_FRONTEND=noninteractive \
    apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${WANT[@]}"
}

# Every CPython release from 3.11 on here (with headers and venv), one per
# minor version: python3 first, then the other executables named python3.N
# on PATH, then pyenv's versions where pyenv lives; the first found of a
# minor version is taken. Sets PYTHONS to their paths in ascending version
# order and NEWEST to the newest ("" when there is none).
find_pythons() {
  local candidates=() dir p version headers has_venv
  local -A by_version=()
  PYTHONS=() NEWEST=""
  candidates+=("$(command -v python3 || true)")
  local IFS=:
  for dir in $PATH; do
    for p in "$dir"/python3 "$dir"/python3.[0-9]*; do candidates+=("$p"); done
  done
  unset IFS
  local pyenv_root=${PYENV_ROOT:-}
  if [ -z "$pyenv_root" ] && command -v pyenv >/dev/null; then pyenv_root=$(pyenv root 2>/dev/null || true); fi
  [ -n "$pyenv_root" ] || pyenv_root="$HOME/.pyenv"
  for p in "$pyenv_root"/versions/*/bin/python3; do candidates+=("$p"); done
  for p in "${candidates[@]}"; do
    [[ ${p##*/} =~ ^python3(\.[0-9]+)?$ ]] || continue
    [ -x "$p" ] && [ -f "$p" ] || continue
    read -r version headers has_venv _ <<<"$(probe_python "$p")" || true
    [ -n "${version:-}" ] && [ "$headers" = yes ] && [ "$has_venv" = yes ] || continue
    version_at_least "$version" 3.11 || continue
    [ -n "${by_version[$version]:-}" ] || by_version[$version]=$p
  done
  local versions=()
  [ ${#by_version[@]} -eq 0 ] || mapfile -t versions < <(printf '%s\n' "${!by_version[@]}" | sort -V)
  for version in ${versions[@]+"${versions[@]}"}; do PYTHONS+=("${by_version[$version]}"); done
  [ ${#PYTHONS[@]} -eq 0 ] || NEWEST=${PYTHONS[-1]}
}

# Requirement lists: the build requirements and the dependencies from
# pyproject.toml, and the test requirements from their own file.
requirements() {
  local python=$1 kind=$2
  "$python" - "$ROOT/pyproject.toml" "$kind" <<'EOF'
import sys, tomllib
with open(sys.argv[1], "rb") as f:
    meta = tomllib.load(f)
print("\n".join(meta["build-system"]["requires"] if sys.argv[2] == "build" else meta["project"]["dependencies"]))
EOF
}

# Constraints that pin every requirement of the files given to its lower
# bound, environment markers kept: pip applies the lines whose markers hold
# for the interpreter it installs into.
lowest_constraints() {
  sed -nE 's/^([A-Za-z0-9._-]+)>=([^,;[:space:]]+)[^;]*(;.*)?$/\1==\2\3/p' "$@"
}

# pip install into the interpreter $1 with bounds $2 ("latest" takes what the
# index offers, "lowest" pins every requirement to its lower bound), from the
# requirement files given.
pip_install() {
  local python=$1 bounds=$2 name=$3
  shift 3
  local args=()
  if [ "$bounds" = lowest ]; then
    lowest_constraints "$@" >"$LOGS/$name-lowest.txt"
    args=(-c "$LOGS/$name-lowest.txt")
  fi
  local file
  for file in "$@"; do args+=(-r "$file"); done
  quietly "$name" "$python" -m pip install "${args[@]}"
}

# Sets TAG to "pyMAJOR.MINOR" of the interpreter $1, the stem of its venvs' names.
python_tag() { TAG=$("$1" -c 'import sys; print("py%d.%d" % sys.version_info[:2])'); }

make_venv() {
  local name=$1 python=$2
  [ -x "$ROOT/.venv/$name/bin/python" ] || quietly "venv-$name" "$python" -m venv "$ROOT/.venv/$name"
  VENV_PY="$ROOT/.venv/$name/bin/python"
}

# The default python3 with its build packages and a venv of the latest
# releases plus the requirement files given: the set-up of the demo and the
# benchmarks. Sets PY and TAG as setup_python and python_tag do.
setup_default_python() {
  default_packages
  default_python "$@"
}

# The Debian packages that building with python3 needs.
default_packages() {
  WANT=()
  want_build_packages python3
  install_wanted_packages
}

default_python() {
  python_tag python3
  setup_python "$TAG" python3 latest "$@"
}

# Prepares .venv/$1 for the interpreter $2 with the build requirements of
# pyproject.toml at bounds $3. Sets VENV_PY.
build_venv() {
  local name=$1 python=$2 bounds=$3
  make_venv "$name" "$python"
  local reqs="$ROOT/build/requirements/$name"
  mkdir -p "$reqs"
  requirements "$VENV_PY" build >"$reqs/build-system.txt"
  pip_install "$VENV_PY" "$bounds" "pip-build-deps-$name" "$reqs/build-system.txt"
}

# build_wheel NAME BUILD_PY TREE [PIP_OPTION...]
# Builds kestrava's wheel from TREE with BUILD_PY, the python of a venv that
# holds the build requirements, and the pip options given (--config-settings),
# into a fresh folder build/wheels/NAME, so that only this build's wheel can
# be installed; a build folder of its own keeps rebuilds incremental. Sets
# WHEEL to its path and exports KESTRAVA_BUILD_SHA256, the hash of the
# extension module inside, which tests/build_stamp.py checks against the
# module a venv imports.
build_wheel() {
  local name=$1 build_py=$2 tree=$3
  shift 3
  local wheels="$ROOT/build/wheels/$name"
  rm -rf "$wheels"
  quietly "build-$name" "$build_py" -m pip wheel -v --no-build-isolation --no-deps -w "$wheels" \
    "--config-settings=build-dir=$ROOT/build/python/$name" "$@" "$tree"
  local found=("$wheels"/kestrava-*.whl)
  WHEEL=${found[0]}
  KESTRAVA_BUILD_SHA256=$("$build_py" - "$WHEEL" <<'EOF'
import hashlib, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as wheel:
    (module,) = [n for n in wheel.namelist() if n.startswith("kestrava.") and n.endswith(".so")]
    print(hashlib.sha256(wheel.read(module)).hexdigest())
EOF
  )
  export KESTRAVA_BUILD_SHA256
}

# Whether $1 is a VAR=VALUE argument: the environment a built module needs to
# run (a preloaded runtime), which install_wheel and pytest_in take first, as
# env does.
is_assignment() { [[ $1 =~ ^[A-Za-z_][A-Za-z0-9_]*= ]]; }

# install_wheel [VAR=VALUE...] NAME PYTHON BOUNDS [REQUIREMENT_FILE...]
# Prepares .venv/NAME for PYTHON with BOUNDS, kestrava's dependencies and the
# requirement files given, and installs the wheel WHEEL into it. Sets PY to
# the venv's python and checks that it imports the module of that wheel, in
# the environment given.
install_wheel() {
  local run_env=()
  while is_assignment "${1:-}"; do run_env+=("$1"); shift; done
  local name=$1 python=$2 bounds=$3
  shift 3
  make_venv "$name" "$python"
  local reqs="$ROOT/build/requirements/$name"
  mkdir -p "$reqs"
  requirements "$VENV_PY" run >"$reqs/run.txt"
  pip_install "$VENV_PY" "$bounds" "pip-deps-$name" "$reqs/run.txt" "$@"
  quietly "install-$name" "$VENV_PY" -m pip install --no-deps --force-reinstall "$WHEEL"
  PY=$VENV_PY
  env ${run_env[@]+"${run_env[@]}"} "$PY" "$ROOT/tests/build_stamp.py"
}

# Prepares .venv/NAME for the interpreter PYTHON with bounds BOUNDS, the
# dependencies and the requirement files given, builds kestrava's wheel from
# this tree and installs it. Sets PY, WHEEL and KESTRAVA_BUILD_SHA256.
#
# With lowest bounds the wheel is built in a venv of its own (.venv/NAME-build)
# with the lowest build requirements, since those and the lowest run-time
# NumPy cannot share one environment.
setup_python() {
  local name=$1 python=$2 bounds=$3 build_name=$1
  shift 3
  [ "$bounds" = latest ] || build_name=$name-build
  build_venv "$build_name" "$python" "$bounds"
  build_wheel "$name" "$VENV_PY" "$ROOT"
  install_wheel "$name" "$python" "$bounds" "$@"
}
