#!/bin/sh
# Makes silence1s.mp3: one second of digital silence, 44.1 kHz stereo, the
# stand-in for the songs of a show that has none. Needs the ffmpeg tool.
set -eu
cd "$(dirname "$0")"
ffmpeg -hide_banner -loglevel error -y -f lavfi -i anullsrc=r=44100:cl=stereo -t 1 \
  -c:a libmp3lame -b:a 64k -map_metadata -1 silence1s.mp3
