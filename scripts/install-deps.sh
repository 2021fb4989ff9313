#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need.
# Idempotent and quick when everything is already there.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev clang-format
  libjpeg62-turbo-dev libturbojpeg0 libopenjp2-7-dev libtinyxml2-dev zlib1g-dev libtiff-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  juce-modules-source libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev
  libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev libpng-dev
  xvfb xdotool xclip x11-utils imagemagick openbox libtiff-tools libvips-tools
  libopenslide-dev openslide-tools python3-openslide python3-numpy python3-pil libopenjp2-tools
  libcurl4-openssl-dev libssl-dev ca-certificates openssl nginx gdal-bin
  locales
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0
if [[ $(id -u) -ne 0 ]]; then
  echo "missing packages (run as root to install): ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
