#!/usr/bin/env bash
# Makes the pictures the uploaders show above the export progress bar: a
# plain band in each service's colour, fading to the window's grey, with an
# upward arrow of white dots. Needs only ffmpeg.
# Usage: resources/sharing/make-banners.sh
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

band() {  # band <output> <r> <g> <b>
  local arrow='lt(abs(X-40)*2,Y-8)*lt(Y,34)+lt(abs(X-40),5)*gte(Y,34)*lt(Y,52)'
  ffmpeg -v error -y -f lavfi -i "nullsrc=s=400x60,format=rgb24" -frames:v 1 \
    -vf "geq=r='if($arrow,255,$2+(236-$2)*X/400)':g='if($arrow,255,$3+(236-$3)*X/400)':b='if($arrow,255,$4+(236-$4)*X/400)'" \
    "$1"
}

band progress_youtube.png 200 30 30
band progress_facebook.png 59 89 152
