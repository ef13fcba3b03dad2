#!/usr/bin/env bash
# Runs every test: the core's unit and end-to-end tests (ctest, under Xvfb and a private D-Bus session)
# and the web UI's tests.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"

(cd ui && npm test --silent && npm run --silent test:pages)
# The core runs under the users' locale, where printf and strtod use a decimal comma.
env -u LC_ALL -u LC_NUMERIC LANG=pt_BR.UTF-8 xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
    ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)" --timeout 600
