#!/usr/bin/env bash
# Makes welcome_vkl.jpg, the picture the preview shows while no slide is
# selected: a dark blue-grey gradient with the application's name and a hint
# for the first step. Needs ffmpeg (with drawtext) and the DejaVu fonts.
# Usage: resources/generate-welcome-picture.sh
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
bold=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
ffmpeg -v error -y -f lavfi -i "nullsrc=s=1280x720,format=rgb24,\
geq=r='28+22*(Y/H)':g='34+26*(Y/H)':b='48+40*(Y/H)',\
drawtext=fontfile=$bold:text='Tessaly Vizarevodori':fontsize=72:fontcolor=white@0.92:x=(w-tw)/2:y=h/2-90,\
drawtext=fontfile=$font:text='Add photos, clips and songs to begin your slideshow':fontsize=32:fontcolor=white@0.7:x=(w-tw)/2:y=h/2+20" \
  -frames:v 1 -q:v 2 welcome_vkl.jpg
