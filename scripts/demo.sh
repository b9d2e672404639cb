#!/usr/bin/env bash
# Builds if needed, makes a demo machine with one label printer, prints the
# sample label through the print-job runner and shows what the printer
# stand-in decoded from the spool stream.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build build -j"$(nproc)"

PRINTER="Quenwick HK-94 (203 dpi)"
DRIVER="Quenwick HK-94 (203 dpi)"
OUT=build/demo-out
export KW_MACHINE="$PWD/build/demo-machine"
rm -rf "$KW_MACHINE" "$OUT"
mkdir -p "$OUT"

build/bin/kw-machine init
build/bin/kw-machine add-printer "$PRINTER" "$DRIVER"
build/bin/kw-runjob --printer "$PRINTER" --doc "Sample label" --form "4X6" \
  --out "$OUT/job.prn" demo/sample-label.pgm

if [ -s "$OUT/job.prn" ] && [ -x build/bin/kw-printer ]; then
  build/bin/kw-printer --outdir "$OUT" "$OUT/job.prn"
  echo "Label images: $OUT/"
else
  echo "The job produced no printer output (spool file: $OUT/job.prn)."
fi
