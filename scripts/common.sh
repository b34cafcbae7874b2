# Shared by the demo and test scripts: installs what the build needs on a
# fresh machine and prepares a virtual environment with kestrava installed.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
LOGS="$ROOT/build/logs"
mkdir -p "$LOGS"

# Runs a noisy step with its output in a log; shows the log's tail on failure.
quietly() {
  local name=$1; shift
  if ! "$@" >"$LOGS/$name.log" 2>&1; then
    echo "step '$name' failed; last lines of $LOGS/$name.log:" >&2
    tail -n 40 "$LOGS/$name.log" >&2
    return 1
  fi
}

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

# Debian packages: a C/C++ toolchain, CMake, GoogleTest, Python's venv.
install_system_packages() {
  local want=()
  command -v g++ >/dev/null || want+=(g++)
  command -v nm >/dev/null || want+=(binutils)
  cmake_ok || want+=(cmake)
  [ -f /usr/include/gtest/gtest.h ] || want+=(libgtest-dev)
  python3 -c 'import venv, ensurepip' 2>/dev/null || want+=(python3-venv)
  if [ ${#want[@]} -gt 0 ]; then
    echo "installing Debian packages: ${want[*]}"
    quietly apt-update as_root apt-get update
    quietly apt-install as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y "${want[@]}"
  fi
}

cmake_ok() {
  command -v cmake >/dev/null || return 1
  local v
  v=$(cmake --version | head -n1 | grep -oE '[0-9]+\.[0-9]+' | head -n1)
  [ "$(printf '%s\n' 3.25 "$v" | sort -V | head -n1)" = 3.25 ]
}

# A virtual environment for one interpreter, with the test dependencies and
# kestrava built from this tree. Prints the venv's python.
python_env() {
  local python=$1 tag venv
  tag=$("$python" -c 'import sys; print("py%d.%d" % sys.version_info[:2])')
  venv="$ROOT/.venv/$tag"
  [ -x "$venv/bin/python" ] || quietly "venv-$tag" "$python" -m venv "$venv"
  quietly "pip-deps-$tag" "$venv/bin/python" -m pip install -q -r "$ROOT/requirements-dev.txt"
  quietly "pip-install-$tag" "$venv/bin/python" -m pip install -q --no-build-isolation --no-deps \
    --force-reinstall "$ROOT"
  echo "$venv/bin/python"
}

# The newest CPython on this machine (3.11 or later), for a second test run.
newest_python() {
  local best="" best_v="0" p v
  for p in /root/.pyenv/versions/*/bin/python3 /usr/local/bin/python3.* /usr/bin/python3.*; do
    [ -x "$p" ] || continue
    v=$("$p" -c 'import sys; print("%d.%d" % sys.version_info[:2])' 2>/dev/null) || continue
    [ "$(printf '%s\n' 3.11 "$v" | sort -V | head -n1)" = 3.11 ] || continue
    "$p" -c 'import venv, ensurepip' 2>/dev/null || continue
    if [ "$(printf '%s\n' "$best_v" "$v" | sort -V | tail -n1)" = "$v" ] && [ "$v" != "$best_v" ]; then
      best=$p best_v=$v
    fi
  done
  echo "$best"
}
