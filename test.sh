#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Velloraph and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh
# The fuzz targets, each for a short smoke run (the campaign is run by hand: scripts/fuzz.sh).
scripts/fuzz.sh --build
(cd build-fuzz && ctest --output-on-failure -j"$(nproc)")
# Repeated launches of the real program, a short run (200 by hand: scripts/launches.sh 200).
scripts/launches.sh 10
# The real program end to end: an OPML file opened at launch adds to the library and its
# mirror; the listening position survives a restart. Each fails the run when it fails.
scripts/e2e-opml-import.sh
scripts/e2e-restore.sh
# Every bench in its short form: each must end in time and print the figures bench/figures.txt
# lists for it.
scripts/benches.sh
cd build
ctest --output-on-failure -j"$(nproc)"
