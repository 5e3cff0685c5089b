#!/usr/bin/env bash
# Installs what is needed, builds the standalone program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-dependencies.sh
cmake -S . -B build -G Ninja
cmake --build build --target Brondel_Standalone --parallel "$(nproc)"
exec build/Brondel_artefacts/Release/Standalone/Brondel
