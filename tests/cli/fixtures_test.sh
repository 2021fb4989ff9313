#!/bin/bash
# corvane-slide on flat TIFFs and pyramids made at test time with libvips, and on hostile files
# and bad arguments. Usage: fixtures_test.sh BINARY
set -u
here="$(cd "$(dirname "$0")" && pwd)"
exec /usr/bin/python3 "$here/slide_cli.py" fixtures "$1"
