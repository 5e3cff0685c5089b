#!/usr/bin/env bash
# Accuracy report of the key-and-tempo analyser: installs fluidsynth and a General MIDI sound
# font, builds the KeyTempoAccuracy benchmark, renders its labelled fixtures into a temporary
# folder and prints the table. Runs as root (apt-get). Extra arguments go to the program,
# e.g. --details for one line per fixture, --jobs N for the number of parallel fixtures.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then
    echo "run as root (apt-get needs it)" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends fluidsynth fluid-soundfont-gm

sound_font=/usr/share/sounds/sf2/FluidR3_GM.sf2
if [ ! -f "$sound_font" ]; then
    echo "missing $sound_font" >&2
    exit 1
fi

cmake -S . -B build -G Ninja
cmake --build build --target KeyTempoAccuracy

fixtures=$(mktemp -d -t brondel-accuracy.XXXXXX)
trap 'rm -rf "$fixtures"' EXIT

build/bench/KeyTempoAccuracy "$fixtures" "$sound_font" "$@"
