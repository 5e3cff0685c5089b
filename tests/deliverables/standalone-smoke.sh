#!/usr/bin/env bash
# Starts the standalone program on a private virtual display, checks that it is still running a
# few seconds later, then closes it as a window manager would and expects a clean exit. The
# display's wrapper ends whatever the program leaves behind.
set -euo pipefail

program="$1"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

HOME="$home" bash "$(dirname "$0")/../support/run-on-private-display.sh" \
    bash -c '
        "$0" &
        pid=$!
        sleep 5
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "the standalone program exited on its own"
            exit 1
        fi
        kill -TERM "$pid"
        for _ in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || exit 0
            sleep 0.1
        done
        echo "the standalone program did not close"
        kill -KILL "$pid"
        exit 1
    ' "$program"
