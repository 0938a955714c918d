#!/usr/bin/env bash
# Makes the timeline's pictures (resources/timeline/) from formulas:
#   photo_bk.png, photo_bk_normal.png   slide box of a photo, selected / not
#   video_bk.png, video_bk_normal.png   slide box of a clip (film-strip edges)
#   transition_bk_normal.png            the transition box under the icon
#   dice.png                            icon of a random transition
#   drag3.png                           insert marker of a drag
#   wavefrom-1-1.png, wavefrom-22-1.png waveform tiles of songs and audio items
#   indicator-1.png                     playing-position marker
# Needs only ffmpeg. Usage: resources/generate-timeline-images.sh
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
mkdir -p timeline

pic() {  # pic <output> <size> <r> <g> <b> <a>: one RGBA picture from per-pixel formulas
  ffmpeg -v error -y -f lavfi -i "nullsrc=s=$2,format=rgba,geq=r='$3':g='$4':b='$5':a='$6'" -frames:v 1 "timeline/$1"
}

# Distance (in pixels) from the picture's edge.
edge='min(min(X,W-1-X),min(Y,H-1-Y))'

# Slide boxes: a dark card with a 4-pixel frame, orange when selected.
pic photo_bk.png 100x100 "if(lt($edge,4),242,70)" "if(lt($edge,4),147,70)" "if(lt($edge,4),0,74)" 255
pic photo_bk_normal.png 100x100 "if(lt($edge,4),120,70)" "if(lt($edge,4),120,70)" "if(lt($edge,4),126,74)" 255
# Clip boxes: the same with sprocket holes along the top and bottom.
holes='lt(min(Y,H-1-Y),14)*gte(min(Y,H-1-Y),6)*lt(mod(X,12),6)*gte(X,6)*lt(X,W-6)'
pic video_bk.png 100x100 "if($holes,20,if(lt($edge,4),242,40))" "if($holes,20,if(lt($edge,4),147,40))" \
  "if($holes,20,if(lt($edge,4),0,44))" 255
pic video_bk_normal.png 100x100 "if($holes,20,if(lt($edge,4),120,40))" "if($holes,20,if(lt($edge,4),120,40))" \
  "if($holes,20,if(lt($edge,4),126,44))" 255

# Transition box: a grey tile with a lighter 2-pixel border.
pic transition_bk_normal.png 60x60 "if(lt($edge,2),170,96)" "if(lt($edge,2),170,96)" "if(lt($edge,2),176,104)" 255

# Dice: a white face with five black pips.
pip() { echo "lt(hypot(X-$1,Y-$2),4.5)"; }
pips="$(pip 10 10)+$(pip 30 10)+$(pip 20 20)+$(pip 10 30)+$(pip 30 30)"
pic dice.png 40x40 "if(gt($pips,0),20,if(lt($edge,1),90,245))" "if(gt($pips,0),20,if(lt($edge,1),90,245))" \
  "if(gt($pips,0),20,if(lt($edge,1),90,245))" 255

# Insert marker: a bright bar with an arrow head at the top, on transparency.
bar='lt(abs(X-50),3)*gte(Y,10)'
arrow='lt(Y,18)*lt(abs(X-50),18-Y)'
pic drag3.png 100x100 255 "if(gt($bar+$arrow,0),200,0)" 60 "if(gt($bar+$arrow,0),255,0)"

# Waveform tiles: mirrored bars whose height follows a made-up loudness curve.
env='(0.25+0.7*abs(sin(X*0.37)*sin(X*0.051+1.3)))'
wave="lt(abs(Y-H/2),H/2*$env)*lt(mod(X,3),2)"
pic wavefrom-1-1.png 240x30 "if($wave,220,60)" "if($wave,220,60)" "if($wave,220,70)" 255
pic wavefrom-22-1.png 240x30 "if($wave,150,40)" "if($wave,210,70)" "if($wave,150,40)" 255

# Playing-position marker: an orange line with a head.
pic indicator-1.png 8x205 242 147 0 "if(lt(Y,8)+lt(abs(X-3.5),1.5),255,0)"
