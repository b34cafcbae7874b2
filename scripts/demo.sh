#!/usr/bin/env bash
# Installs kestrava into a virtual environment and runs the demonstration.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$ROOT"
install_system_packages
py=$(python_env python3)
"$py" examples/demo.py
