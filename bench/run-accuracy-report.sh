#!/usr/bin/env bash
# Accuracy report of the key-and-tempo analyser: installs fluidsynth and a General MIDI sound
# font, builds the KeyTempoAccuracy benchmark, renders its labelled fixtures into a temporary
# folder, prints the table and names every figure below the committed baseline
# (bench/key-tempo-accuracy-baseline.txt). Installing the two packages needs root; once they are
# there, any user runs it. Extra arguments go to the program: --details for one line per
# rendering, --jobs N for the number of parallel renderings, --save-table
# bench/key-tempo-accuracy-baseline.txt to make this run the baseline.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-dependencies.sh fluidsynth fluid-soundfont-gm

sound_font=/usr/share/sounds/sf2/FluidR3_GM.sf2
if [ ! -f "$sound_font" ]; then
    echo "missing $sound_font" >&2
    exit 1
fi

cmake -S . -B build -G Ninja
cmake --build build --target KeyTempoAccuracy

fixtures=$(mktemp -d -t brondel-accuracy.XXXXXX)
trap 'rm -rf "$fixtures"' EXIT

build/bench/KeyTempoAccuracy "$fixtures" "$sound_font" --baseline bench/key-tempo-accuracy-baseline.txt "$@"
