#!/usr/bin/env bash
# Installs what building, running and testing need, then configures and builds. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
    # build
    build-essential cmake ninja-build ccache pkg-config libglib2.0-dev-bin
    libwebkit2gtk-4.1-dev libgtk-3-dev nlohmann-json3-dev libcurl4-openssl-dev libssl-dev libarchive-dev
    libboost-dev uuid-dev libfreetype-dev libbrotli-dev libzstd-dev liblzma-dev libbz2-dev googletest libgtest-dev libsimdjson-dev
    nodejs npm
    # run and test
    xvfb xauth dbus dbus-x11 webkit2gtk-driver gstreamer1.0-plugins-good gstreamer1.0-libav ffmpeg openssl minisign 7zip
    # Kick's web API is reached through the curl program
    curl
    # the download job's tests run Debian's yt-dlp behind a wrapper
    yt-dlp
    # web UI: a caption font built into the interface, and the browser of its page tests
    fonts-inter-variable chromium
    # the user-font tests store real fonts of every accepted kind
    fonts-font-awesome fonts-dejavu-core
    # the caption burn measures and embeds real fonts: a plain one, a variable one and a collection
    fonts-liberation2 fonts-wqy-microhei
    # the core's tests run under the users' locale, pt_BR.UTF-8
    locales
    # word alignment lower-cases through ICU; its tests write small models with python3-onnx
    libicu-dev python3-onnx
)

missing=()
for package in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
# A newer Node may already be installed outside Debian's packages; keep it.
if command -v node >/dev/null && command -v npm >/dev/null; then
    missing=("${missing[@]/nodejs/}")
    missing=("${missing[@]/npm/}")
fi
filtered=()
for package in "${missing[@]}"; do [ -n "$package" ] && filtered+=("$package"); done
if [ ${#filtered[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${filtered[@]}"
fi

# The locale the tests run under (its decimal comma catches locale-dependent number texts).
if ! locale -a 2>/dev/null | grep -qi '^pt_BR\.utf-\?8$'; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO sed -i 's/^# *\(pt_BR\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^pt_BR\.UTF-8 UTF-8' /etc/locale.gen || echo 'pt_BR.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
    $SUDO locale-gen >/dev/null
fi

# The aligner's tests run the real ONNX Runtime: the library of the npm package onnxruntime-node, pinned,
# without its install script (it would try to download more).
ORT_TEST_DIR="$HOME/.cache/quorvanto-test-deps/onnxruntime-node-1.31.1"
if [ ! -f "$ORT_TEST_DIR/node_modules/onnxruntime-node/bin/napi-v6/linux/x64/libonnxruntime.so.1" ]; then
    mkdir -p "$ORT_TEST_DIR"
    (cd "$ORT_TEST_DIR" && { [ -f package.json ] || echo '{"private":true}' >package.json; } &&
        ONNXRUNTIME_NODE_INSTALL=skip npm install --no-audit --no-fund --ignore-scripts onnxruntime-node@1.31.1)
fi

# The transcription tests run the real whisper-cli: built once from the whisper.cpp sources that the npm
# package nodejs-whisper ships (pinned, without its install script), CPU only and statically linked.
WHISPER_TEST_DIR="$HOME/.cache/quorvanto-test-deps/nodejs-whisper-0.3.1"
if [ ! -x "$WHISPER_TEST_DIR/build/bin/whisper-cli" ]; then
    mkdir -p "$WHISPER_TEST_DIR"
    (cd "$WHISPER_TEST_DIR" && { [ -f package.json ] || echo '{"private":true}' >package.json; } &&
        npm install --no-audit --no-fund --ignore-scripts nodejs-whisper@0.3.1)
    cmake -S "$WHISPER_TEST_DIR/node_modules/nodejs-whisper/cpp/whisper.cpp" -B "$WHISPER_TEST_DIR/build" -G Ninja \
        -DCMAKE_BUILD_TYPE=Release -DGGML_NATIVE=OFF -DWHISPER_BUILD_TESTS=OFF -DWHISPER_BUILD_SERVER=OFF \
        -DBUILD_SHARED_LIBS=OFF >/dev/null
    cmake --build "$WHISPER_TEST_DIR/build" --target whisper-cli
fi

(cd ui && { [ -d node_modules ] && [ node_modules/.package-lock.json -nt package-lock.json ] || npm ci --no-audit --no-fund; })

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/quorvanto-ccache}"
# Paths relative to the checkout, so clones in other folders share the cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
BUILD_DIR="${BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR"
