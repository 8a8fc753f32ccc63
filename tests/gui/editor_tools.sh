#!/bin/bash
# The line, fill, wheel zoom and sticker tools in the real app under a virtual X server, driven
# with the mouse; each run's screenshot is checked on the aircraft.
# Usage: editor_tools.sh path/to/dapple [build-dir]
set -u
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/editor_lib.bash"

# Tool bar button i (0 Brush, 1 Eraser, 2 Sticker, 3 Fill, 4 Line) in window pixels.
tool() {
    local wid=$1 i=$2
    read -r tx ty <<<"$(python3 -c "import sys; w,h,i=map(float,sys.argv[1:]); s=h/768; print(-w/s/2+63, 6+250-100*i)" "$W" "$H" "$i")"
    read -r bx by <<<"$(px "$tx" "$ty")"
    xdotool mousemove --window "$wid" "$bx" "$by"
    sleep 0.1
    switch_tool xdotool click 1
}
at() { px $(canvas "$1" "$2"); }
away() {
    read -r qx qy <<<"$(px 0 352)"
    xdotool mousemove --window "$1" "$qx" "$qy"
}
# hover WID CANVAS_X CANVAS_Y: the pointer over a canvas pixel.
hover() {
    read -r hx hy <<<"$(at "$2" "$3")"
    xdotool mousemove --window "$1" "$hx" "$hy"
    sleep 0.2
}
line() {
    local wid=$1
    tool "$wid" 4
    read -r ax ay <<<"$(at 250 130)"
    read -r bx by <<<"$(at 650 130)"
    drag "$wid" "$ax" "$ay" "$bx" "$ay" 20
}
fill() {
    local wid=$1
    tool "$wid" 3
    hover "$wid" 450 110
    xdotool click 1
    sleep 0.3
    away "$wid"
}
zoom() {
    local wid=$1
    hover "$wid" 450 130
    for _ in 1 2 3; do xdotool click 4; sleep 0.1; done  # wheel up: zoom in at the cursor
    sleep 0.3
    away "$wid"
}
sticker() {
    local wid=$1
    tool "$wid" 2
    hover "$wid" 450 200
    xdotool click --repeat 2 --delay 80 1  # a double click stamps where the preview floats
    sleep 0.8
    tool "$wid" 0  # back to the brush: the preview goes away
    away "$wid"
}

run lined line
run filled fill
run zoomed line zoom
run stamped sticker

pts() { for p in "$@"; do at ${p/,/ }; done | tr '\n' ' '; }
PYTHONPATH="$here" python3 - "$tmp" $(pts 300,130 450,130 600,130 300,100 450,90 600,105 150,130 350,126 520,120) <<'EOF2'
import sys
from pngpixels import load
tmp = sys.argv[1]
v = list(map(int, sys.argv[2:]))
P = [(v[i], v[i + 1]) for i in range(0, len(v), 2)]
on_line, off_line, left_of_line, body = P[0:3], P[3:6], P[6], P[7:9]
red = lambda c: c[0] > 140 and c[1] < 110 and c[2] < 110
shot = {n: load(f'{tmp}/{n}.png')[2] for n in ('lined', 'filled', 'zoomed', 'stamped')}
assert all(red(shot['lined'](*p)) for p in on_line), 'the line is not painted'
assert not any(red(shot['lined'](*p)) for p in off_line), 'the line is too wide'
assert not red(shot['lined'](*left_of_line)), 'the line starts too early'
assert all(red(shot['filled'](*p)) for p in on_line + body), f'the fill did not cover the layer: {[shot["filled"](*p) for p in on_line + body]}'
assert red(shot['zoomed'](*left_of_line)), 'the wheel did not zoom in at the cursor'
assert red(shot['stamped'](*P[1])), 'no sticker where the preview was'
assert not red(shot['stamped'](*P[0])) or not red(shot['stamped'](*P[2])), 'the sticker is too big'
print('line, fill, wheel zoom and sticker stamp checked on the aircraft')
EOF2
status=$?
[ $status -eq 0 ] || fail "screenshot check"
echo "PASS: editor tools"
