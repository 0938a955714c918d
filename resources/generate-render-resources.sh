#!/usr/bin/env bash
# Makes the renderer's pictures from formulas, so they can be remade at will:
#   backgrounds/  black.png (drawn where a background is missing) and the
#                 theme backgrounds bk_cloth.jpg, bk_clouds.jpg, table.jpg
#   masks/        01.jpg .. 50.jpg: grey pictures that shape the mask wipe
#                 (dark pixels turn to the incoming slide first)
#   frames/       wood017.gif, paper005.gif, cloth011.jpg: seamless tiles
#                 that fill the pattern photo frames
# Needs only ffmpeg. Usage: resources/generate-render-resources.sh
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
mkdir -p backgrounds masks frames

one() {  # one <output> <lavfi graph>: renders the first frame of a graph
  ffmpeg -v error -y -f lavfi -i "$2" -frames:v 1 -q:v 3 "$1"
}

# A repeatable hash of two numbers, 0..1 (no state, unlike random()).
hash() { echo "abs(mod(sin(($1)*12.9898+($2)*78.233)*43758.5453,1))"; }

# ---------------------------------------------------------------- backgrounds
one backgrounds/black.png "color=c=black:s=16x16,format=rgb24"

one backgrounds/bk_clouds.jpg "nullsrc=s=48x27,geq=lum='255*$(hash X Y)':cb=128:cr=128,\
scale=1280:720:flags=bicubic,gblur=sigma=24,format=rgb24,\
geq=r='clip(60+1.6*(r(X,Y)-70),0,255)':g='clip(120+1.1*(r(X,Y)-70),0,255)':b='clip(200+0.6*(r(X,Y)-70),0,255)'"

cloth_shade='if(mod(floor(X/6)+floor(Y/6),2),0.78+0.22*sin(PI*mod(Y,6)/6),0.78+0.22*sin(PI*mod(X,6)/6))'
one backgrounds/bk_cloth.jpg "nullsrc=s=1280x720,format=rgb24,\
geq=r='(130+20*$(hash X Y))*$cloth_shade':g='(28+10*$(hash X Y))*$cloth_shade':b='(40+10*$(hash X Y))*$cloth_shade'"

wood_grain='(0.5+0.5*sin((Y+28*sin(X/190)+9*sin(X/41))/5.5))'
one backgrounds/table.jpg "nullsrc=s=1280x720,format=rgb24,\
geq=r='105+55*$wood_grain+12*$(hash X Y)':g='62+32*$wood_grain+8*$(hash X Y)':b='30+14*$wood_grain+5*$(hash X Y)'"

# ---------------------------------------------------------------------- masks
# Each mask is a formula giving 0..1 over u = X/W, v = Y/H (320 x 240).
u='(X/W)'; v='(Y/H)'
radius="(hypot($u-0.5,($v-0.5)*0.75)/0.625)"
angle="((atan2($v-0.5,$u-0.5)+PI)/(2*PI))"
masks=(
  "$u" "1-$u" "$v" "1-$v"
  "($u+$v)/2" "(1-$u+$v)/2" "($u+1-$v)/2" "(2-$u-$v)/2"
  "$radius" "1-$radius"
  "abs($u-0.5)*2" "1-abs($u-0.5)*2" "abs($v-0.5)*2" "1-abs($v-0.5)*2"
  "abs($u-0.5)+abs($v-0.5)" "1-abs($u-0.5)-abs($v-0.5)"
  "max(abs($u-0.5),abs($v-0.5))*2" "1-max(abs($u-0.5),abs($v-0.5))*2"
  "$angle" "1-$angle" "mod(2*$angle,1)" "mod(4*$angle,1)"
  "mod($u*8,1)" "mod($v*6,1)" "1-mod($u*8,1)" "1-mod($v*6,1)"
  "0.5*mod($u*8,1)+0.5*mod(floor($u*8)+floor($v*6),2)"
  "0.5*mod($v*6,1)+0.5*mod(floor($u*8)+floor($v*6)+1,2)"
  "mod($angle+$radius*2,1)" "1-mod($angle+$radius*2,1)" "mod($radius*4,1)"
  "hypot($u,$v)/sqrt(2)" "hypot(1-$u,$v)/sqrt(2)" "hypot($u,1-$v)/sqrt(2)" "hypot(1-$u,1-$v)/sqrt(2)"
  "0.1+0.8*$u+0.1*sin($v*6*PI)" "0.1+0.8*$v+0.1*sin($u*6*PI)"
  "0.8*$u+0.2*abs(mod($v*8,2)-1)"
  "$(hash "floor($u*16)" "floor($v*12)")" "$(hash "floor($u*8)+3" "floor($v*6)+5")"
  "NOISE:8" "NOISE:20"
  "mod(($u+$v)*6,1)"
  "hypot(mod($u*8,1)-0.5,mod($v*6,1)-0.5)*sqrt(2)" "1-hypot(mod($u*8,1)-0.5,mod($v*6,1)-0.5)*sqrt(2)"
  "0.8*abs($u-0.5)*2+0.2*$(hash "floor($u*32)" "floor($v*24)")"
  "min(abs($u-0.5),abs($v-0.5))*2" "1-min(abs($u-0.5),abs($v-0.5))*2"
  "$radius*(0.8+0.2*cos(5*$angle*2*PI))"
  "0.7*$v+0.3*$(hash "floor($u*40)" 7)"
)
[ "${#masks[@]}" -eq 50 ] || { echo "expected 50 masks, have ${#masks[@]}" >&2; exit 1; }
for i in "${!masks[@]}"; do
  n=$(printf '%02d' $((i + 1)))
  expr="${masks[$i]}"
  if [[ "$expr" == NOISE:* ]]; then
    # Smooth noise: a hash per pixel, blurred, then stretched back to 0..1.
    sigma="${expr#NOISE:}"
    one "masks/$n.jpg" "nullsrc=s=320x240,geq=lum='255*$(hash X Y)':cb=128:cr=128,gblur=sigma=$sigma,\
format=gray,geq=lum='clip(128+(lum(X,Y)-128)*${sigma}*1.6,0,255)'"
  else
    one "masks/$n.jpg" "nullsrc=s=320x240,format=gray,geq=lum='255*clip($expr,0,1)'"
  fi
done

# --------------------------------------------------------------- frame tiles
# Periods divide 128, so the tiles repeat without seams.
gif() {  # gif <output> <lavfi graph>: a 256-colour GIF of the graph
  ffmpeg -v error -y -f lavfi -i "$2,trim=end_frame=1" -frames:v 1 \
    -filter_complex "[0:v]split[a][b];[a]palettegen=max_colors=256[p];[b][p]paletteuse=dither=none" "$1"
}
tile_grain='(0.5+0.5*sin(2*PI*(Y/16+0.35*sin(2*PI*X/128)+0.08*sin(2*PI*3*X/128))))'
gif frames/wood017.gif "nullsrc=s=128x128,format=rgb24,\
geq=r='118+60*$tile_grain+10*$(hash X Y)':g='70+36*$tile_grain+6*$(hash X Y)':b='34+16*$tile_grain+4*$(hash X Y)'"
gif frames/paper005.gif "nullsrc=s=128x128,format=rgb24,\
geq=r='226+14*$(hash X Y)+6*sin(2*PI*X/64)':g='216+14*$(hash X Y)+6*sin(2*PI*X/64)':b='188+14*$(hash X Y)'"
tile_weave='if(mod(floor(X/8)+floor(Y/8),2),0.75+0.25*sin(PI*mod(Y,8)/8),0.75+0.25*sin(PI*mod(X,8)/8))'
one frames/cloth011.jpg "nullsrc=s=128x128,format=rgb24,\
geq=r='(70+14*$(hash X Y))*$tile_weave':g='(92+14*$(hash X Y))*$tile_weave':b='(128+14*$(hash X Y))*$tile_weave'"

echo "made $(ls backgrounds | wc -l) backgrounds, $(ls masks | wc -l) masks, $(ls frames | wc -l) frame tiles"
