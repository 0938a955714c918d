#!/usr/bin/env bash
# Makes the circular slider's pictures from formulas (all in controls/):
#   bigCircularSlider.png bigTargetSlider.png bigRingSlider.png
#   bigDonutSlider.png    (80 x 80)  and the same four "small..." (60 x 60)
#                         the dials: the slider's bounds, the dial inset by
#                         10.5 points; a full well where the knob may stop
#                         anywhere, a track along the rim where it may only
#                         stop there, a centre dot where it may sit in the
#                         middle, a hole where it may not
#   big/smallBlueKnob.png big/smallBlueHighlightedKnob.png
#   big/smallGraphiteKnob.png big/smallGraphiteHighlightedKnob.png
#   big/smallInactiveKnob.png
#                         the knobs, 24 x 24 (big) and 20 x 20 (small): the
#                         ball radius plus 4 on each side
# Each picture is drawn at four times its size and shrunk, which smooths its
# edges. Needs only ffmpeg. Usage: resources/generate-control-resources.sh
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
mkdir -p controls

render() {  # render <output> <side> <r> <g> <b> <a>: expressions of X, Y on a 4x canvas
  local side=$1 big=$(( $2 * 4 ))
  ffmpeg -v error -y -f lavfi -i "nullsrc=s=${big}x${big},format=rgba,geq=r='$3':g='$4':b='$5':a='$6'" \
    -vf "scale=$2:$2:flags=area,format=rgba" -frames:v 1 "controls/$1"
}

# ------------------------------------------------------------------ dials
dial() {  # dial <name> <side> <centre allowed 0|1> <non-edge allowed 0|1>
  local name=$1 side=$2 centre=$3 nonedge=$4
  local c=$(( side * 2 ))        # centre, 4x
  local R=$(( side * 2 - 42 ))   # dial radius (half the side less 10.5), 4x
  local dot=14                   # centre dot radius (14 less 10.5), 4x
  local d="hypot(X-$c,Y-$c)"
  # Where the dial is solid: the whole disc, or a 5-point track at the rim.
  local solid="lte($d,$R)"
  [ "$nonedge" = 0 ] && solid="lte($d,$R)*gte($d,$R-20)"
  # The centre: a dot where the knob may rest there; a hole in a full disc
  # where it may not.
  local centre_dot="0"
  [ "$centre" = 1 ] && [ "$nonedge" = 0 ] && centre_dot="lte($d,$dot)"
  local hole="0"
  [ "$centre" = 0 ] && [ "$nonedge" = 1 ] && hole="lte($d,$dot)"
  local rim="gte($d,$R-6)"                            # a darker rim, 1.5 points
  # A well lit from above: lighter at the top, a soft shade under the rim.
  local fill="(232-40*(Y-($c-$R))/(2*$R)-if(gt($d,$R-24),($d-($R-24))*0.9,0))"
  local grey="if($centre_dot,95,if($rim,120,$fill))"
  local alpha="if($centre_dot,255,if($hole,0,if($solid,255,0)))"
  render "$name.png" "$side" "$grey" "$grey" "($grey)+6" "$alpha"
}
for size in big:80 small:60; do
  prefix=${size%%:*}; side=${size##*:}
  dial "${prefix}CircularSlider" "$side" 1 1
  dial "${prefix}TargetSlider" "$side" 1 0
  dial "${prefix}RingSlider" "$side" 0 1
  dial "${prefix}DonutSlider" "$side" 0 0
done

# ------------------------------------------------------------------ knobs
knob() {  # knob <name> <side> <dark r g b> <light r g b>
  local name=$1 side=$2
  local c=$(( side * 2 )) R=$(( side * 2 - 2 ))
  local d="hypot(X-$c,Y-$c)"
  # A ball lit from the upper left: light near the highlight, dark at the
  # far edge, and a thin dark outline.
  local t="min(1,hypot(X-$c*0.7,Y-$c*0.6)/($R*1.5))"
  local edge="gte($d,$R-4)"
  render "$name.png" "$side" \
    "if($edge,$3*0.7,$6+($3-$6)*$t)" "if($edge,$4*0.7,$7+($4-$7)*$t)" "if($edge,$5*0.7,$8+($5-$8)*$t)" \
    "if(lte($d,$R),255,0)"
}
for size in big:24 small:20; do
  prefix=${size%%:*}; side=${size##*:}
  knob "${prefix}BlueKnob" "$side" 28 92 200 170 210 255
  knob "${prefix}BlueHighlightedKnob" "$side" 18 62 150 120 170 235
  knob "${prefix}GraphiteKnob" "$side" 90 98 110 210 215 222
  knob "${prefix}GraphiteHighlightedKnob" "$side" 62 68 78 170 176 186
  knob "${prefix}InactiveKnob" "$side" 165 165 168 240 240 242
done
