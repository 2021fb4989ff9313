#!/bin/bash
# corvane-slide on the real slides, checked against OpenSlide. Usage: real_slides_test.sh BINARY DATA_DIR
# Exits 77 (skipped) when the slides or python3-openslide are not there.
set -u
here="$(cd "$(dirname "$0")" && pwd)"
# Debian's interpreter: python3-openslide is installed for it, not for others earlier on PATH.
exec /usr/bin/python3 "$here/slide_cli.py" real "$1" "${2:-}"
