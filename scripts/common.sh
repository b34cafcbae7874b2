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
STRICT_WHEEL=(-C cmake.define.KESTRAVA_WERROR=ON)

# Runs a noisy step with its output in a log; shows the log's tail on failure.
quietly() {
  local name=$1
  shift
  if ! "$@" >"$LOGS/$name.log" 2>&1; then
    echo "step '$name' failed; last lines of $LOGS/$name.log:" >&2
    tail -n 40 "$LOGS/$name.log" >&2
    return 1
  fi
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

# Debian packages that building kestrava needs: a C/C++ toolchain, make,
# CMake, and the headers and venv of each interpreter given.
want_build_packages() {
  command -v g++ >/dev/null || WANT+=(g++)
  command -v make >/dev/null || WANT+=(make)
  command -v nm >/dev/null || WANT+=(binutils)
  cmake_ok || WANT+=(cmake)
  local python
  for python in "$@"; do want_python_packages "$python"; done
}

# What the test suites need beyond the build: GoogleTest and pkg-config.
want_test_packages() {
  [ -f /usr/include/gtest/gtest.h ] || WANT+=(libgtest-dev)
  command -v pkg-config >/dev/null || WANT+=(pkg-config)
  command -v clang-format-14 >/dev/null || WANT+=(clang-format-14)
  # The reliability stages: clang 14 with libFuzzer, valgrind.
  command -v clang++-14 >/dev/null || WANT+=(clang-14)
  [ -n "$(compgen -G '/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a')" ] \
    || WANT+=(libclang-rt-14-dev)
  command -v valgrind >/dev/null || WANT+=(valgrind)
  # The emulated processors of the emulated stage.
  [ "$(uname -m)" != x86_64 ] || command -v qemu-x86_64 >/dev/null || WANT+=(qemu-user)
}

install_wanted_packages() {
  [ ${#WANT[@]} -gt 0 ] || return 0
  echo "installing Debian packages: ${WANT[*]}"
  # Another apt user may hold the lock for a while: wait for it.
  quietly apt-update as_root apt-get -o DPkg::Lock::Timeout=600 update
  quietly apt-install as_root env DEBIAN_FRONTEND=noninteractive \
    apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${WANT[@]}"
}

# The newest CPython release here (3.11 or later, with headers and venv):
# executables named python3.N on PATH, and pyenv's versions where pyenv
# lives. Sets NEWEST to its path, or to "" when there is none.
newest_python() {
  local candidates=() dir p version headers has_venv best_v=0
  NEWEST=""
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
    if [ "$version" != "$best_v" ] && version_at_least "$version" "$best_v"; then
      NEWEST=$p best_v=$version
    fi
  done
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

# pip install into the interpreter $1 with bounds $2 ("latest" takes what the
# index offers, "lowest" pins every requirement to its lower bound), from the
# requirement files given.
pip_install() {
  local python=$1 bounds=$2 name=$3
  shift 3
  local args=()
  if [ "$bounds" = lowest ]; then
    sed -nE 's/^([A-Za-z0-9._-]+)>=([^,;[:space:]]+).*/\1==\2/p' "$@" >"$LOGS/$name-lowest.txt"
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
  WANT=()
  want_build_packages python3
  install_wanted_packages
  python_tag python3
  setup_python "$TAG" python3 latest "$@"
}

# Prepares .venv/NAME for the interpreter PYTHON with bounds BOUNDS, the
# dependencies and the requirement files given, builds kestrava's wheel from
# this tree and installs it. Sets PY to the venv's python and exports
# KESTRAVA_BUILD_SHA256, the hash of the extension module the build produced,
# which tests/build_stamp.py checks against the module the venv imports.
#
# With lowest bounds the wheel is built in a venv of its own (.venv/NAME-build)
# with the lowest build requirements, since those and the lowest run-time
# NumPy cannot share one environment.
# WHEEL_SETTINGS, when set, adds pip -C settings to the wheel build;
# PY_RUN_ENV, variables the built module needs to run (a preloaded runtime).
setup_python() {
  local name=$1 python=$2 bounds=$3
  shift 3
  local build_py run_py
  make_venv "$name" "$python"
  run_py=$VENV_PY
  build_py=$run_py
  if [ "$bounds" = lowest ]; then
    make_venv "$name-build" "$python"
    build_py=$VENV_PY
  fi
  local reqs="$ROOT/build/requirements/$name"
  mkdir -p "$reqs"
  requirements "$build_py" build >"$reqs/build.txt"
  requirements "$build_py" run >"$reqs/run.txt"
  pip_install "$build_py" "$bounds" "pip-build-deps-$name" "$reqs/build.txt"
  pip_install "$run_py" "$bounds" "pip-deps-$name" "$reqs/run.txt" "$@"

  # A fresh wheel folder, so that only this build's wheel can be installed;
  # a build folder of its own keeps rebuilds incremental.
  local wheels="$ROOT/build/wheels/$name"
  rm -rf "$wheels"
  quietly "build-$name" "$build_py" -m pip wheel -v --no-build-isolation --no-deps -w "$wheels" \
    -C "build-dir=$ROOT/build/python/$name" ${WHEEL_SETTINGS[@]+"${WHEEL_SETTINGS[@]}"} "$ROOT"
  local wheel=("$wheels"/kestrava-*.whl)
  quietly "install-$name" "$run_py" -m pip install --no-deps --force-reinstall "${wheel[0]}"
  KESTRAVA_BUILD_SHA256=$("$run_py" - "${wheel[0]}" <<'EOF'
import hashlib, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as wheel:
    (module,) = [n for n in wheel.namelist() if n.startswith("kestrava.") and n.endswith(".so")]
    print(hashlib.sha256(wheel.read(module)).hexdigest())
EOF
  )
  export KESTRAVA_BUILD_SHA256
  PY=$run_py
  env ${PY_RUN_ENV[@]+"${PY_RUN_ENV[@]}"} "$PY" "$ROOT/tests/build_stamp.py"
}
