#!/usr/bin/env bash
# Starts the app from the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
exec "${BUILD_DIR:-build}/quorvanto"
