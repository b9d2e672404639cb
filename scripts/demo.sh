#!/usr/bin/env bash
# Builds if needed, makes a demo machine with one label printer, prints the
# sample label through the print-job runner and shows what the printer
# stand-in decoded from the spool stream; then adds a medium through the
# media manager and prints on it, changes the printing preferences of a
# second printer and prints with them, and prints with crop print.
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

# Shows what the printer made of the job whose spool file is DIR/job.prn:
# the command lines that match PATTERN (none when it is empty), then one
# summary line per print run from the printer stand-in, which writes the
# label images into DIR.  A job that spooled nothing stops the demo.
show_job() {
  local dir="$1" pattern="$2" what="$3"
  if [ ! -s "$dir/job.prn" ]; then
    echo "demo: the job printed nothing (spool file $dir/job.prn is missing or empty); see the messages above." >&2
    exit 1
  fi
  if [ -n "$pattern" ]; then
    echo "Spool stream $dir/job.prn ($(wc -c < "$dir/job.prn") bytes), its command lines:"
    LC_ALL=C grep -a -E "$pattern" "$dir/job.prn" | tr -d '\r' | sed 's/^/  /' || true
  fi
  build/bin/kw-printer --outdir "$dir" "$dir/job.prn"
  local labels
  labels=$(ls "$dir"/label-*)
  if [ "$(wc -l <<< "$labels")" -le 2 ]; then
    echo "$what: $(tr '\n' ' ' <<< "$labels")"
  else
    echo "$what: $(wc -l <<< "$labels") images in $dir/"
  fi
}

build/bin/kw-machine init
build/bin/kw-machine add-printer "$PRINTER" "$DRIVER"
build/bin/kw-runjob --printer "$PRINTER" --doc "Sample label" --form "4X6" \
  --out "$OUT/job.prn" demo/sample-label.pgm
show_job "$OUT" '^(SIZE|GAP|BLINE|SPEED|DENSITY|SET|DIRECTION|REFERENCE|OFFSET|CLS|~!E|REVERSE|PRINT)' \
  "Label images (each as the label leaves the printer)"

# The media manager: a medium is created in its editor as a person would
# (kw-mediamanager), its dialogs are drawn as pictures, and the sample label
# is printed on it.
MEDIA_OUT="$OUT/media-manager"
mkdir -p "$MEDIA_OUT"
build/bin/kw-mediamanager --printer "$PRINTER" --pictures "$MEDIA_OUT" \
  new "Shelf 100 x 50" width=100 length=50 left=0 right=0 list
build/bin/kw-runjob --printer "$PRINTER" --doc "Shelf label" --form "Shelf 100 x 50" \
  --out "$MEDIA_OUT/job.prn" demo/sample-label.pgm
show_job "$MEDIA_OUT" '^(SIZE|GAP|PRINT)' "The label on the new medium"
echo "Pictures of the media manager's dialogs: $MEDIA_OUT/"

# Printing preferences: the pages are opened as a person opens them, a few
# settings are changed on both pages (demo/preferences.txt), drawn as
# pictures and applied; the next job on the printer prints with them.
PREFS_PRINTER="Quenwick PX-120 (203 dpi)"
PREFS_OUT="$OUT/preferences"
mkdir -p "$PREFS_OUT"
build/bin/kw-machine add-printer "$PREFS_PRINTER" "$PREFS_PRINTER"
build/bin/kw-preferences --printer "$PREFS_PRINTER" --pictures "$PREFS_OUT" --script demo/preferences.txt
build/bin/kw-runjob --printer "$PREFS_PRINTER" --doc "Sample label" \
  --out "$PREFS_OUT/job.prn" demo/sample-label.pgm
show_job "$PREFS_OUT" '^(SIZE|SPEED|DENSITY|SET TEAR|PRINT)' "The label printed with the preferences"
echo "Pictures of the pages and dialogs: $PREFS_OUT/"

# Crop print, mode A: an A4 sheet at 300 dpi with a grid of 2 x 5 product
# labels (a border, two text lines and a Code 128 each) is printed with crop
# print on; the printer stand-in gives one label image per label.
CROP_PRINTER="Quenwick HK-81 (300 dpi)"
CROP_OUT="$OUT/crop-print"
mkdir -p "$CROP_OUT"
build/bin/kw-machine add-printer "$CROP_PRINTER" "$CROP_PRINTER"
echo "Labels on the sheet:"
build/bin/make-product-sheet "$CROP_OUT/sheet.pgm" 2 5
# Crop print cuts the sheet into labels of the 4X4 medium.
build/bin/kw-runjob --printer "$CROP_PRINTER" --doc "Label sheet" --form "A4" \
  --set byCropPrint=1 --set byCropPrintMode=0 --set szLabelPaperSize=4X4 \
  --out "$CROP_OUT/job.prn" "$CROP_OUT/sheet.pgm"
show_job "$CROP_OUT" "" "Crop-print label images"

# Crop print, mode B: an A4 page at 300 dpi holding two shipping labels
# (sender, recipient, a MaxiCode, a Code 128 and the tracking line) is
# printed with crop print mode B onto the 4 x 6 medium; each shipping label
# comes out as a label of its own, as wide as the medium.
SHIP_OUT="$OUT/crop-print-b"
mkdir -p "$SHIP_OUT"
echo "Tracking numbers on the shipping page:"
build/bin/make-shipping-page "$SHIP_OUT/page.pgm" 2 maxicode
build/bin/kw-runjob --printer "$CROP_PRINTER" --doc "Shipping labels" --form "A4" \
  --set byCropPrint=1 --set byCropPrintMode=1 --set szLabelPaperSize=4X6 \
  --out "$SHIP_OUT/job.prn" "$SHIP_OUT/page.pgm"
show_job "$SHIP_OUT" "" "Shipping label images"
