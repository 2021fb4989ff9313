#!/bin/bash
# corvane-slide export read back by libtiff, libvips and Pillow, and its faults.
# Usage: export_test.sh BINARY [DATA_DIR]
set -u
here="$(cd "$(dirname "$0")" && pwd)"
# Debian's interpreter: python3-pil and python3-numpy are installed for it.
exec /usr/bin/python3 "$here/export_cli.py" "$1" "${2:-}"
