#!/usr/bin/env bash
# Builds kestrava into a virtual environment and runs the demonstration. It
# installs only what the demo needs: the build toolchain and NumPy.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$ROOT"
WANT=()
want_build_packages python3
install_wanted_packages
python_tag python3
setup_python "$TAG" python3 latest
"$PY" examples/demo.py
