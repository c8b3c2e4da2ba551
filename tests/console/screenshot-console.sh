#!/usr/bin/env bash
# Takes a screenshot of the integration console on the demo database, under Xvfb.
#
#   tests/console/screenshot-console.sh [OUT.png] [USER]
#
# Builds console_screenshot (and keran-sql) in build/console, creates a fresh demo
# database in a temporary directory, opens the console as USER (default GESTOR) on a
# virtual X display and saves the window to OUT.png (default
# build/console/console.png), and the log viewer of its first resource to
# OUT-log.png, and the audit window with two sample actions to OUT-auditoria.png. It
# also opens the host's browse window over the resources table with its
# filter dialog open on a two-row criterion (OUT-browse.png) and the window once that
# filter is applied (OUT-browse-filtrado.png). Pictures stay out of git.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$root/build/console/console.png}
user=${2:-GESTOR}
build=${KERAN_CONSOLE_BUILD:-$root/build/console}

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DKERAN_SANITIZE=ON >/dev/null
fi
cmake --build "$build" -j2 --target console_screenshot browse_screenshot keran-sql >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
KERAN_SQL=$(find "$build" -type f -name keran-sql -perm -u+x | head -n 1) \
    "$root/scripts/make-demo-db" "$work/db" >/dev/null

shot=$(find "$build" -type f -name console_screenshot -perm -u+x | head -n 1)
mkdir -p "$(dirname "$out")"
ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1400x800x24" "$shot" --config "$work/db/keran.conf" --user "$user" --out "$out" \
    --log "${out%.png}-log.png" --auditoria "${out%.png}-auditoria.png"

browse=$(find "$build" -type f -name browse_screenshot -perm -u+x | head -n 1)
ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1400x800x24" "$browse" --config "$work/db/keran.conf" --user "$user" \
    --table KERAN_MAT.INTEGRACAO_RECURSO --out "${out%.png}-browse.png"
