#!/usr/bin/env bash
# Configures and builds one flavour of the project. Usage: configure-build.sh FLAVOUR [TARGET...]
# FLAVOUR: release (build/), asan (build-asan/: AddressSanitizer + UBSan), tsan (build-tsan/).
set -euo pipefail
cd "$(dirname "$0")/.."
flavour=${1:-release}
shift || true
jobs=$(nproc 2>/dev/null || echo 2)
case $flavour in
  release) dir=build; opts=(-DCMAKE_BUILD_TYPE=Release) ;;
  asan) dir=build-asan; opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_SANITIZE=ON -DCORVANE_BUILD_APP=OFF -DCORVANE_BUILD_BENCH=OFF) ;;
  tsan) dir=build-tsan; opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TSAN=ON -DCORVANE_BUILD_APP=OFF -DCORVANE_BUILD_BENCH=OFF) ;;
  *) echo "unknown build flavour: $flavour" >&2; exit 2 ;;
esac
if [[ ! -f $dir/build.ninja ]]; then
  cmake -S . -B "$dir" -G Ninja "${opts[@]}" >&2
fi
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$dir" -j "$jobs" "${targets[@]}" >&2
echo "$PWD/$dir"
