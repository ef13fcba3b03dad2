#!/usr/bin/env bash
# Runs every test: the core's unit and end-to-end tests (ctest, under Xvfb and a private D-Bus session)
# and the web UI's tests.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"

(cd ui && npm test --silent && npm run --silent test:pages)
# Jobs refuse to start with less than 2 GiB free, so the tests' folders need room beyond that; on a
# nearly full disk they go to a tmpfs, which takes memory only for what the tests write.
scratch_avail=$(df --output=avail -B1 "${TMPDIR:-/tmp}" | tail -n 1)
if [ "$scratch_avail" -lt $((4 << 30)) ]; then
    if [ "$(id -u)" = 0 ]; then
        TMPDIR=$(mktemp -d)
        mount -t tmpfs -o size=16g,mode=1777 tmpfs "$TMPDIR"
        trap 'umount -l "$TMPDIR"; rmdir "$TMPDIR"' EXIT
        export TMPDIR
    else
        echo "warning: less than 4 GiB free in ${TMPDIR:-/tmp}; tests that start jobs will fail" >&2
    fi
fi
# The core runs under the users' locale, where printf and strtod use a decimal comma.
env -u LC_ALL -u LC_NUMERIC LANG=pt_BR.UTF-8 xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
    ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)" --timeout 600
