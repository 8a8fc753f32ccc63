#!/bin/bash
# The editor in the real app under a virtual X server, driven with the mouse: a brush stroke
# across the aircraft, then the undo button. The screenshots before, after the stroke and after
# the undo are compared on the canvas. Usage: editor_paint.sh path/to/dapple [build-dir]
set -u
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/editor_lib.bash"

stroke() {
    local wid=$1
    read -r ax ay <<<"$(px $(canvas 250 130))"
    read -r bx by <<<"$(px $(canvas 650 130))"
    drag "$wid" "$ax" "$ay" "$bx" "$ay" 40
}
undo() {
    local wid=$1
    read -r ux uy <<<"$(px -300 352)"  # the undo button in the top bar
    xdotool mousemove --window "$wid" "$ux" "$uy"
    sleep 0.2
    xdotool click 1
    sleep 0.3
    read -r qx qy <<<"$(px 0 352)"
    xdotool mousemove --window "$wid" "$qx" "$qy"
}

run before
run painted stroke
run undone stroke undo

read -r ax ay <<<"$(px $(canvas 250 130))"
read -r bx by <<<"$(px $(canvas 650 130))"
read -r c0x c0y <<<"$(px $(canvas 0 260))"
read -r c1x c1y <<<"$(px $(canvas 900 0))"
PYTHONPATH="$here" python3 - "$tmp" "$ax" "$bx" "$ay" "$c0x" "$c0y" "$c1x" "$c1y" <<'EOF'
import sys
from pngpixels import load
tmp = sys.argv[1]
ax, bx, y, x0, y0, x1, y1 = map(int, sys.argv[2:])

(w, h, before), (_, _, painted), (_, _, undone) = (load(f'{tmp}/{n}.png') for n in ('before', 'painted', 'undone'))
red = lambda c: c[0] > 140 and c[1] < 110 and c[2] < 110
line = range(ax + 25, bx - 25, 3)
assert not any(red(before(x, y)) for x in line), 'the canvas is red before any stroke'
reds = sum(1 for x in line if red(painted(x, y)))
assert reds == len(line), f'only {reds} of {len(line)} pixels along the stroke are painted'
far = [(x, yy) for yy in range(y0 + 4, y1 - 4, 7) for x in range(x0 + 4, x1 - 4, 7) if abs(yy - y) > 60]
changed = sum(1 for p in far if painted(*p) != before(*p))
assert changed == 0, f'{changed} canvas pixels away from the stroke changed'
area = [(x, yy) for yy in range(y0, y1, 2) for x in range(x0, x1, 2)]
differ = sum(1 for p in area if undone(*p) != before(*p))
assert differ == 0, f'after the undo {differ} of {len(area)} canvas pixels differ from before the stroke'
print(f'stroke: {reds} painted pixels on the line; undo: the canvas ({len(area)} samples) is back as it was')
EOF
status=$?
[ $status -eq 0 ] || fail "screenshot check"
echo "PASS: editor stroke and undo"
