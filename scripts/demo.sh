#!/usr/bin/env bash
# Builds kestrava into a virtual environment and runs the demonstration. It
# installs only what the demo needs: the build toolchain and NumPy. Each
# stage prints its name and its seconds.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$ROOT"
timed_stage packages default_packages
timed_stage python_build default_python
timed_stage demo "$PY" examples/demo.py
