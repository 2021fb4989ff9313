#!/usr/bin/env bash
# Installs what is missing, builds and opens the viewer with the given slides.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/install-deps.sh"
dir=$("$here/scripts/configure-build.sh" release corvane | tail -n 1)
exec "$dir/bin/corvane" "$@"
