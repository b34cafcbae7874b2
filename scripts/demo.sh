#!/usr/bin/env bash
# Builds kestrava into a virtual environment and runs the demonstration. It
# installs only what the demo needs: the build toolchain and NumPy.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$ROOT"
setup_default_python
"$PY" examples/demo.py
