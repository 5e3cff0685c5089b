#!/usr/bin/env bash
# Starts the standalone program on a private virtual display, with no settings file and with each
# damaged one below, and checks each time that its window shows and that it is still running a few
# seconds later, then closes it as a window manager would and expects a clean exit. The display's
# wrapper ends whatever the program leaves behind. Every wait is bounded, so that a program that
# hangs fails by the case's name.
set -euo pipefail

program="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# The program reads $HOME/.config/Brondel.settings at every start; JUCE's parser recursed without
# end on the first and looped for ever on the second.
settingsCases=("no settings file" "an entity that names itself" "a processing instruction before the text")
settingsTexts=(
    ""
    '<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE PROPERTIES [<!ENTITY a "x&a;">]>
<PROPERTIES><VALUE name="a" val="&a;"/></PROPERTIES>'
    '<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES><?p?>x</PROPERTIES>'
)

# Runs on the private display: $1 is the program. Waits up to 45 s for a viewable window
# named Brondel, then 3 s more, and closes the program.
cat >"$work/run.sh" <<'END'
program=$1
"$program" &
pid=$!

isShowing()
{
    local window
    for window in $(xwininfo -root -tree 2>/dev/null | awk '/"Brondel"/ { print $1 }'); do
        xwininfo -id "$window" 2>/dev/null | grep -q "Map State: IsViewable" && return 0
    done
    return 1
}

deadline=$((SECONDS + 45))
while [ "$SECONDS" -lt "$deadline" ]; do
    isShowing && break
    if ! kill -0 "$pid" 2>/dev/null; then
        status=0
        wait "$pid" || status=$?
        echo "the standalone program exited with status $status before its window showed"
        exit 1
    fi
    sleep 0.1
done

if ! isShowing; then
    echo "the standalone program showed no window in 45 s"
    exit 1
fi

sleep 3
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
END

for i in "${!settingsCases[@]}"; do
    home="$work/home$i"
    mkdir -p "$home/.config"
    [ -z "${settingsTexts[$i]}" ] || printf '%s\n' "${settingsTexts[$i]}" >"$home/.config/Brondel.settings"

    if HOME="$home" bash "$(dirname "$0")/../support/run-on-private-display.sh" bash "$work/run.sh" "$program"; then
        echo "passed: ${settingsCases[$i]}"
    else
        echo "FAILED: ${settingsCases[$i]}"
        failures=$((failures + 1))
    fi
done

[ "$failures" -eq 0 ]
