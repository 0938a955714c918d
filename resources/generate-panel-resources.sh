#!/usr/bin/env bash
# Makes the pickers' and panels' pictures from formulas, so they can be
# remade at will (all in icons/):
#   open_door.png flip_over.png exchange_3d.png move_3d.png grayscale.png
#   alpha_blend.png slices.png box1.png dice.png
#                         the transition picker's icons, 64 x 64
#   icon48-01.png .. icon48-49.png
#                         the mask wipes' icons: their mask pictures, 48 x 48
#   theme_*.png theme-static-frame.png wood017.gif paper005.gif cloth011.jpg
#                         the theme picker's icons, 64 x 48: a small landscape
#                         "photo" shown the way each theme shows photos
#   playback_play_icon&32.png playback_pause_icon&32.png
#                         the music options' play button, 32 x 32
# Needs only ffmpeg, and the masks/ and frames/ pictures of
# generate-render-resources.sh. Usage: resources/generate-panel-resources.sh
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
mkdir -p icons

one() {  # one <output> <lavfi graph>: renders the first frame of a graph
  ffmpeg -v error -y -f lavfi -i "$2" -frames:v 1 "$1"
}

# ------------------------------------------------------------- transitions
# Two "slides" the icons show: A warm, B cool.
A_r='230'; A_g='140'; A_b='60'
B_r='60';  B_g='120'; B_b='220'
pick() {  # pick <condition>: slide A where the condition holds, else B
  echo "r='if($1,$A_r,$B_r)':g='if($1,$A_g,$B_g)':b='if($1,$A_b,$B_b)'"
}
tile() { one "icons/$1" "nullsrc=s=64x64,format=rgb24,geq=$2"; }

# Door: the two halves of A swing open onto B.
tile open_door.png "$(pick 'lt(X,14+Y/8)+gt(X,50-Y/8)')"
# Flip over: A squeezed to a narrow card turning over B.
tile flip_over.png "$(pick 'lt(abs(X-32),10-abs(Y-32)/8)')"
# Exchange: A steps back behind B.
tile exchange_3d.png "$(pick 'lt(abs(X-22),14)*lt(abs(Y-22),14)*not(lt(abs(X-40),16)*lt(abs(Y-40),16))')"
# Move in/out: A shrinking into the distance over B.
tile move_3d.png "$(pick 'lt(abs(X-32),12)*lt(abs(Y-32),9)')"
# Colour blend: A drained to grey on the way to B.
one icons/grayscale.png "nullsrc=s=64x64,format=rgb24,geq=\
r='if(lt(X,32),$A_r*(1-X/32)+128*X/32,128+($B_r-128)*(X-32)/32)':\
g='if(lt(X,32),$A_g*(1-X/32)+128*X/32,128+($B_g-128)*(X-32)/32)':\
b='if(lt(X,32),$A_b*(1-X/32)+128*X/32,128+($B_b-128)*(X-32)/32)'"
# Alpha blend: A fading into B across the tile.
one icons/alpha_blend.png "nullsrc=s=64x64,format=rgb24,geq=\
r='$A_r+($B_r-$A_r)*(X+Y)/126':g='$A_g+($B_g-$A_g)*(X+Y)/126':b='$A_b+($B_b-$A_b)*(X+Y)/126'"
# Slices: B comes in as vertical slices of growing width.
tile slices.png "$(pick 'gt(mod(X,16),Y/4)')"
# Boxes: B comes in as growing boxes.
tile box1.png "$(pick 'gt(abs(mod(X,16)-8)+abs(mod(Y,16)-8),3+Y/8)')"
# Dice: a white die with five pips on a soft blue tile.
one icons/dice.png "nullsrc=s=64x64,format=rgb24,geq=\
r='if(lt(max(abs(X-32),abs(Y-32)),24),if(lt(hypot(X-32,Y-32),5)+lt(hypot(X-19,Y-19),5)+lt(hypot(X-45,Y-45),5)+lt(hypot(X-45,Y-19),5)+lt(hypot(X-19,Y-45),5),30,250),90)':\
g='if(lt(max(abs(X-32),abs(Y-32)),24),if(lt(hypot(X-32,Y-32),5)+lt(hypot(X-19,Y-19),5)+lt(hypot(X-45,Y-45),5)+lt(hypot(X-45,Y-19),5)+lt(hypot(X-19,Y-45),5),30,250),140)':\
b='if(lt(max(abs(X-32),abs(Y-32)),24),if(lt(hypot(X-32,Y-32),5)+lt(hypot(X-19,Y-19),5)+lt(hypot(X-45,Y-45),5)+lt(hypot(X-45,Y-19),5)+lt(hypot(X-19,Y-45),5),40,250),200)'"

# Mask wipes: their own mask pictures, small.
for n in $(seq -w 1 49); do
  ffmpeg -v error -y -i "masks/$n.jpg" -vf "scale=48:48:flags=area,format=rgb24" -frames:v 1 "icons/icon48-$n.png"
done

# ------------------------------------------------------------------ themes
# The "photo": sky, sun and a green hill, w x h.
photo() {  # photo <w> <h> [grey]
  local grey=${3:-0}
  local sky_r='90+60*Y/H' sky_g='150+50*Y/H' sky_b='235'
  local hill="gt(Y,H*(0.62+0.12*sin(X/W*5)))" sun="lt(hypot(X-W*0.75,Y-H*0.28),H*0.14)"
  local r="if($hill,70+30*Y/H,if($sun,250,$sky_r))"
  local g="if($hill,150+40*Y/H,if($sun,215,$sky_g))"
  local b="if($hill,60,if($sun,90,$sky_b))"
  if [ "$grey" = 1 ]; then
    local l="(0.3*($r)+0.59*($g)+0.11*($b))"
    r="$l"; g="$l"; b="$l"
  fi
  echo "nullsrc=s=${1}x${2},format=rgb24,geq=r='$r':g='$g':b='$b'"
}
blur_bg="nullsrc=s=64x48,format=rgb24,geq=r='120+80*sin(X/9)':g='100+70*cos(Y/7)':b='160+60*sin((X+Y)/11)',gblur=sigma=3"
grey_bg="color=c=0x606060:s=64x48,format=rgb24"
# theme <output> <background graph> <photo w> <photo h> <white border> [grey]
theme() {
  ffmpeg -v error -y -f lavfi -i "$2" -f lavfi -i "$(photo "$3" "$4" "${6:-0}")" -filter_complex \
    "[1]pad=w=iw+2*$5:h=ih+2*$5:x=$5:y=$5:color=white[p];[0][p]overlay=(W-w)/2:(H-h)/2,format=rgb24" \
    -frames:v 1 "icons/$1"
}
theme theme_001.png "$blur_bg" 40 30 0
theme theme_002.png "$grey_bg" 44 33 0
theme theme_003.png "$blur_bg" 64 48 0
theme theme_004.png "$blur_bg" 56 42 0
theme theme_005.png "$grey_bg" 48 30 0
theme theme_006.png "$grey_bg" 36 40 0
theme theme_007.png "$grey_bg" 64 48 0
theme theme_blur_frame.png "$blur_bg" 40 28 3
theme theme_gray_frame.png "$grey_bg" 40 28 3
theme theme-static-frame.png "$grey_bg" 52 38 3
theme theme_grayphoto_frame.png "$blur_bg" 40 28 3 1
# The pattern-frame themes: the photo inside its frame's own tile.
for tile_file in wood017.gif paper005.gif cloth011.jpg; do
  ffmpeg -v error -y -i "frames/$tile_file" -f lavfi -i "$(photo 48 32)" -filter_complex \
    "[0]scale=64:48:flags=area[f];[f][1]overlay=8:8,format=rgb24" -frames:v 1 "icons/$tile_file"
done

# ---------------------------------------------------------------- playback
play="lt(X,25)*gt(X,9)*lt(abs(Y-16),(25-X)*0.6)"
pause="gt(X,8)*lt(X,14)+gt(X,18)*lt(X,24)"
for which in play pause; do
  shape=${!which}
  one "icons/playback_${which}_icon&32.png" "nullsrc=s=32x32,format=rgba,geq=\
r='60':g='60':b='60':a='if(($shape)*gt(Y,6)*lt(Y,26),255,0)'"
done
