#!/usr/bin/env bash
# Installs the Debian 12 packages Velloraph needs to build, run, test and benchmark.
# Does nothing when every package is already installed.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build pkg-config
  # Qt 6: Core, Gui, Widgets, Network, DBus, Concurrent (base), Svg, platform plugins; the
  # WebP reader for artwork (PNG, JPEG, GIF and BMP come with Qt's base)
  qt6-base-dev qt6-svg-dev qt6-qpa-plugins libqt6svg6 qt6-image-formats-plugins
  # frames copied by the X server (platform/ui/ServerFrames)
  libxcb1-dev libxcb-present-dev
  # playback and media files
  libmpv-dev libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  # feeds and OPML
  libpugixml-dev libxml2-dev
  # tests and benchmarks; keys and clicks made by the X server in the tests on a virtual display
  libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev libxcb-xtest0-dev
  # fuzz targets: clang with libFuzzer and the sanitizers
  clang libclang-rt-dev
  # private session bus for the MPRIS and single-instance tests; gdbus, curl and python3 (a local
  # web server, generated audio) for the launch and end-to-end scripts
  dbus dbus-x11 libglib2.0-bin curl python3
  # screenshots of the real window
  xvfb xauth imagemagick
  # the reference player that bench/play_cpu measures the program against
  mpv
  # a font for offscreen rendering
  fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
