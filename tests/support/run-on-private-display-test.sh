#!/usr/bin/env bash
# The editor, bridge-window and deliverables suites run under the private display's wrapper: a
# status it loses passes every failure of theirs, and whatever it leaves running outlives the run.
# Each case runs it on a program that leaves children behind and checks the status it returns and
# that the program, its children and the display are gone after it, however it was ended.
set -uo pipefail

wrapper="$(dirname "$0")/run-on-private-display.sh"
work=$(mktemp -d)
failures=0

# As a job of its own the wrapper takes INT as it does under a terminal; a script's background
# jobs would otherwise ignore it.
set -m

# Writes its own, its children's and the display server's process IDs into the folder $1, then
# exits with the status $2, or sleeps on: "stay" as any program, "stubborn" ignoring TERM too.
cat >"$work/program.sh" <<'END'
folder=$1
sleep 3600 &
echo $! >"$folder/child"
bash -c 'trap "" TERM; exec sleep 3600' &
echo $! >"$folder/stubborn"
pgrep -P "$PPID" -x Xvfb >"$folder/server"
echo $$ >"$folder/program"
echo "running on $DISPLAY"
touch "$folder/ready"
case $2 in
    stubborn) trap '' TERM; exec sleep 3600 ;;
    stay) exec sleep 3600 ;;
    *) exit "$2" ;;
esac
END

cleanUp()
{
    local pid
    for pid in $(cat "$work"/*/{program,child,stubborn,server} 2>/dev/null); do
        kill -KILL "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanUp EXIT

fail()
{
    echo "FAILED: $caseName: $*"
    failures=$((failures + 1))
}

# A zombie has ended: nothing may be left here to reap it.
isRunning()
{
    local stat
    read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
    stat=${stat##*) }
    [ "${stat%% *}" != Z ]
}

# Everything has been sent KILL by the time the wrapper returns, or half a second after it was
# killed itself; half a minute allows for a busy machine.
expectAllEnded()
{
    local name pid deadline=$((SECONDS + 30))
    for name in program child stubborn server; do
        pid=$(cat "$folder/$name" 2>/dev/null)
        if [ -z "$pid" ]; then
            fail "the program did not record its $name"
            continue
        fi
        while isRunning "$pid"; do
            if [ "$SECONDS" -ge "$deadline" ]; then
                fail "the $name ($pid) is still running"
                break
            fi
            sleep 0.1
        done
    done
}

endCase()
{
    [ -z "${caseName:-}" ] || echo "$caseName: $((SECONDS - caseStart)) s"
}

startCase()
{
    endCase
    caseStart=$SECONDS
    caseName=$1
    folder="$work/$2"
    mkdir -p "$folder"
}

# The wrapper itself gives the display a minute to start.
waitUntilReady()
{
    local deadline=$((SECONDS + 120))
    while [ "$SECONDS" -lt "$deadline" ] && kill -0 "$wrapperPid" 2>/dev/null; do
        [ -e "$folder/ready" ] && return 0
        sleep 0.1
    done
    fail "the program never became ready: $(cat "$folder/output")"
    return 1
}

# Starts the wrapper on the program, then sends the wrapper the signals with the pauses between
# them ("TERM 0.5 TERM"): a second one lands while the wrapper is cleaning up.
runSignalled()
{
    local mode=$1 expectedStatus=$2 step status
    shift 2
    bash "$wrapper" bash "$work/program.sh" "$folder" "$mode" >"$folder/output" 2>&1 &
    wrapperPid=$!
    if waitUntilReady; then
        for step in "$@"; do
            case $step in
                [0-9]*) sleep "$step" ;;
                *) kill "-$step" "$wrapperPid" 2>/dev/null ;;
            esac
        done
    fi
    wait "$wrapperPid"
    status=$?
    [ "$status" -eq "$expectedStatus" ] || fail "the wrapper returned $status, not $expectedStatus"
    expectAllEnded
}

startCase "returns the program's status and ends what it left running" returned
bash "$wrapper" bash "$work/program.sh" "$folder" 3 >"$folder/output" 2>&1
status=$?
[ "$status" -eq 3 ] || fail "the wrapper returned $status, not the program's 3"
grep -q '^running on :[0-9]' "$folder/output" || fail "the program's output did not pass through: $(cat "$folder/output")"
expectAllEnded

startCase "TERM twice, 0.5 s apart, with a program that ignores TERM" term-twice
runSignalled stubborn 143 TERM 0.5 TERM

startCase "INT twice, 50 ms apart" int-twice
runSignalled stay 130 INT 0.05 INT

# A test's TIMEOUT makes ctest send KILL to the wrapper alone, which no trap can see.
startCase "KILL, as ctest ends a test that runs too long" killed
runSignalled stubborn 137 KILL

endCase

if [ "$failures" -gt 0 ]; then
    exit 1
fi
echo "every case passed"
