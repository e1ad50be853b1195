#!/usr/bin/env bash
# Builds with the address and undefined-behaviour sanitizers (build-asan/)
# and runs every test under them: the server, the client interface, the
# session library, the editor's libraries and its UI tests. Run scripts/test.sh first on a new machine
# (it installs what is missing).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh asan
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Leaks of the desktop's own libraries (the X11 test loads D-Bus), not ours.
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan-suppressions.txt
ctest --preset asan -j "$(nproc)"
