#!/usr/bin/env bash
# Configures and builds the project in build/ (or the preset given: asan).
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
