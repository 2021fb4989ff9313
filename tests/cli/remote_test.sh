#!/bin/bash
# corvane-slide on slides served over HTTP: the same output as from the file, and one clear line
# for every fault of the server. Usage: remote_test.sh BINARY [DATA_DIR]
# Exits 77 (skipped) when nginx or vips is not there.
set -u
here="$(cd "$(dirname "$0")" && pwd)"
exec /usr/bin/python3 "$here/../net/remote_cli.py" "$1" "${2:-}"
