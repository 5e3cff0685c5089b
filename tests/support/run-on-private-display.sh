#!/usr/bin/env bash
# Runs a test program on a virtual display of its own, so that editor tests never draw on the
# developer's screen and run the same on a machine without one. Listing the tests needs no
# display, so that test discovery at build time works anywhere.
set -euo pipefail

for argument in "$@"; do
    if [ "$argument" = "--gtest_list_tests" ]; then
        exec "$@"
    fi
done

displayFile=$(mktemp)
trap 'rm -f "$displayFile"' EXIT

# -displayfd makes the server pick a free display number itself, so parallel runs never collide.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1920x1200x24 3>"$displayFile" 2>/dev/null &
server=$!

for _ in $(seq 200); do
    grep -q . "$displayFile" && break
    kill -0 "$server" 2>/dev/null || { echo "the virtual display did not start" >&2; exit 1; }
    sleep 0.05
done

display=$(head -n 1 "$displayFile")
if [ -z "$display" ]; then
    echo "the virtual display did not start" >&2
    kill "$server" 2>/dev/null || true
    exit 1
fi

status=0
DISPLAY=":$display" "$@" || status=$?

kill "$server" 2>/dev/null || true
wait "$server" 2>/dev/null || true
exit "$status"
