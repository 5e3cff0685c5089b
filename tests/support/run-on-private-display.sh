#!/usr/bin/env bash
# Runs a test program on a virtual display of its own, so that editor tests never draw on the
# developer's screen and run the same on a machine without one. Listing the tests needs no
# display, so that test discovery at build time works anywhere.
#
# The program runs in a process group of its own, and whatever is left of that group when it
# returns is ended with the display: a child it forked and never waited for (JUCE's X11 layer
# forks to ask gsettings for the display scale, and under ThreadSanitizer such a child can hang
# before it runs the command) must not outlive the test.
set -euo pipefail

for argument in "$@"; do
    if [ "$argument" = "--gtest_list_tests" ]; then
        exec "$@"
    fi
done

displayFile=$(mktemp)
server=
program=
watcher=
returned=

endGroup()
{
    [ -n "$program" ] || return 0

    # Interrupted, the program itself too: it may not have made its group yet.
    if [ -z "$returned" ]; then
        kill -TERM "$program" 2>/dev/null || true
    fi

    kill -TERM -- "-$program" 2>/dev/null || true

    for _ in $(seq 40); do
        kill -0 -- "-$program" 2>/dev/null || return 0
        sleep 0.05
    done

    kill -KILL -- "-$program" 2>/dev/null || true
}

endAll()
{
    trap '' INT TERM HUP

    if [ -n "$watcher" ]; then
        kill "$watcher" 2>/dev/null || true
    fi

    endGroup

    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi

    rm -f "$displayFile"
}

# Signals that end the script, which ends the rest: from the first one on, another one (Ctrl-C
# pressed twice) must not cut the cleanup short and leave the display or the group behind.
leave()
{
    trap '' INT TERM HUP
    exit "$1"
}

trap endAll EXIT
trap 'leave 129' HUP
trap 'leave 130' INT
trap 'leave 143' TERM

# -displayfd makes the server pick a free display number itself, so parallel runs never collide.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1920x1200x24 3>"$displayFile" 2>/dev/null &
server=$!

# Up to a minute: servers starting side by side on a busy machine take seconds each.
for _ in $(seq 1200); do
    grep -q . "$displayFile" && break
    kill -0 "$server" 2>/dev/null || { echo "the virtual display did not start" >&2; exit 1; }
    sleep 0.05
done

display=$(head -n 1 "$displayFile")
if [ -z "$display" ]; then
    echo "the virtual display did not start" >&2
    exit 1
fi

# A background job of a script is never a group leader, so setsid makes the new group in place
# and the program's process ID names it.
DISPLAY=":$display" setsid "$@" &
program=$!

# ctest ends a test that runs too long with SIGKILL, on this script alone: no trap sees it, and
# the program and the display would run on. A watcher outside the program's group ends both
# once this script is gone; it holds none of the test's output open.
wrapper=$$
(
    trap - EXIT
    while kill -0 "$wrapper" 2>/dev/null; do
        sleep 0.5
    done
    kill -KILL -- "-$program" 2>/dev/null || true
    kill "$server" 2>/dev/null || true
) </dev/null >/dev/null 2>&1 &
watcher=$!

status=0
wait "$program" || status=$?
returned=yes
exit "$status"
