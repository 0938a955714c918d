#!/usr/bin/env bash
# Makes the dialogs' pictures from formulas, so they can be remade at will:
#   dialogs/video_file.png          the movie-file picture of the movie settings
#   dialogs/png_yt_logo_180x72.png  the video-sharing service's banner
#   dialogs/png_fb_logo_180x72.png  the social network's banner
#   dialogs/vector_001.jpg .. vector_028.jpg
#                                   plain backgrounds offered as blank slides
#                                   and as the stage background: colours,
#                                   gradients and soft patterns, 1280 x 720
# Needs only ffmpeg (drawtext with the DejaVu font). Usage:
#   resources/generate-dialog-resources.sh
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
mkdir -p dialogs
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf

one() {  # one <output> <lavfi graph>: renders the first frame of a graph
  ffmpeg -v error -y -f lavfi -i "$2" -frames:v 1 -q:v 3 "$1"
}

banner() {  # banner <output> <colour> <text>
  one "$1" "color=c=$2:s=180x72,format=rgb24,\
drawbox=x=4:y=4:w=172:h=64:color=white@0.25:t=2,\
drawtext=fontfile=$font:text='$3':fontcolor=white:fontsize=24:x=(w-text_w)/2:y=(h-text_h)/2"
}

one dialogs/video_file.png "color=c=0x2b3a55:s=180x72,format=rgb24,\
drawbox=x=14:y=10:w=52:h=52:color=0xd8dde6:t=fill,\
drawbox=x=18:y=14:w=44:h=44:color=0x2b3a55:t=fill,\
drawbox=x=30:y=24:w=20:h=24:color=0xd8dde6:t=fill,\
drawtext=fontfile=$font:text='Movie':fontcolor=white:fontsize=24:x=80:y=(h-text_h)/2"
banner dialogs/png_yt_logo_180x72.png 0xc4302b "YouTube"
banner dialogs/png_fb_logo_180x72.png 0x3b5998 "Facebook"

# ------------------------------------------------------------- blank pictures
# Twelve plain colours, eight two-colour gradients and eight soft patterns.
n=0
next() { n=$((n + 1)); printf -v name 'dialogs/vector_%03d.jpg' "$n"; }
for c in white black 0x202830 0x5b6770 0xf4ecd8 0x8b1e2d 0x1f4e79 0x2e6b3a \
         0xe0a030 0x6a3d8f 0xd86a8a 0x35a0a8; do
  next; one "$name" "color=c=$c:s=1280x720,format=rgb24"
done
for pair in "20 40 90 120 180 230" "250 200 120 200 80 60" "10 10 10 90 90 110" \
            "240 240 240 170 190 210" "30 90 60 180 220 140" "90 20 60 230 120 90" \
            "255 230 200 230 150 120" "40 40 80 120 160 220"; do
  set -- $pair
  next; one "$name" "nullsrc=s=1280x720,format=rgb24,\
geq=r='$1+($4-$1)*Y/H':g='$2+($5-$2)*Y/H':b='$3+($6-$3)*Y/H'"
done
patterns=(
  "128+60*sin(X/40)*sin(Y/40)"
  "128+70*sin(hypot(X-640,Y-360)/30)"
  "150+50*sin((X+Y)/25)"
  "110+80*(mod(floor(X/80)+floor(Y/80),2))"
  "128+90*exp(-pow(hypot(X-640,Y-360)/420,2))"
  "140+60*sin(X/15)"
  "120+70*sin(Y/12+6*sin(X/90))"
  "100+100*lt(hypot(mod(X,64)-32,mod(Y,64)-32),14)"
)
tints=("1 0.9 0.8" "0.8 0.9 1" "0.9 1 0.85" "1 0.85 0.9" "0.95 0.95 0.95" "1 0.95 0.75" "0.75 0.85 1" "0.9 0.8 1")
for i in "${!patterns[@]}"; do
  set -- ${tints[$i]}
  p=${patterns[$i]}
  next; one "$name" "nullsrc=s=1280x720,format=rgb24,\
geq=r='clip(($p)*$1,0,255)':g='clip(($p)*$2,0,255)':b='clip(($p)*$3,0,255)'"
done
