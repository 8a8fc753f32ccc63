#!/bin/bash
# The editor's desktop habits in the real app under a virtual X server: a short drag paints from
# where the button went down, Ctrl+Z takes the stroke back and Ctrl+Shift+Z puts it back, and
# closing the window with unsaved work asks first (the app stays up, the question on screen).
# Usage: editor_undo_redo.sh path/to/dapple [build-dir]
set -u
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/editor_lib.bash"

short_stroke() {  # 60 window pixels to the right of canvas pixel (450, 130)
    local wid=$1
    read -r ax ay <<<"$(px $(canvas 450 130))"
    drag "$wid" "$ax" "$ay" $((ax + 60)) "$ay" 6
}
keys() { xdotool key --window "$1" "$2"; sleep 0.1; }
undo_redo() {
    keys "$1" ctrl+z
    keys "$1" ctrl+shift+z
}
undo_only() { keys "$1" ctrl+z; }
close_window() {
    # Without a window manager there is no close button to press: SDL turns SIGTERM into the same
    # quit request as the window's close.
    kill -TERM "$pid"
    for _ in $(seq 10); do sleep 0.1; kill -0 "$pid" 2>/dev/null || fail "the app quit with unsaved work"; done
}

run painted short_stroke
run redone short_stroke undo_redo
run undone short_stroke undo_only
run closing short_stroke close_window

read -r ax ay <<<"$(px $(canvas 450 130))"
read -r c0x c0y <<<"$(px $(canvas 0 260))"
read -r c1x c1y <<<"$(px $(canvas 900 0))"
read -r qx qy <<<"$(px -240 0)"  # inside the question's card, clear of its text and buttons
PYTHONPATH="$here" python3 - "$tmp" "$ax" "$ay" "$c0x" "$c0y" "$c1x" "$c1y" "$qx" "$qy" <<'PY'
import sys
from pngpixels import load
tmp = sys.argv[1]
ax, y, x0, y0, x1, y1, qx, qy = map(int, sys.argv[2:])
(_, _, painted), (_, _, redone), (_, _, undone) = (load(f'{tmp}/{n}.png') for n in ('painted', 'redone', 'undone'))
red = lambda c: c[0] > 140 and c[1] < 110 and c[2] < 110
# The dab at the press point: pixels behind it (left of where the drag started) are painted.
behind = [x for x in range(ax - 12, ax + 1, 2)]
assert all(red(painted(x, y)) for x in behind), 'the stroke does not start where the button went down'
assert not any(red(undone(x, y)) for x in behind), 'Ctrl+Z left the stroke'
area = [(x, yy) for yy in range(y0, y1, 3) for x in range(x0, x1, 3)]
differ = sum(1 for p in area if redone(*p) != painted(*p))
assert differ == 0, f'after Ctrl+Shift+Z {differ} of {len(area)} canvas pixels differ from the stroke'
_, _, closing = load(f'{tmp}/closing.png')
card = closing(qx, qy)
assert all(abs(a - b) < 30 for a, b in zip(card[:3], (36, 60, 82))), f'no question on screen after closing: {card}'
print('press point painted; undo takes the stroke back; redo puts it back')
PY
[ $? -eq 0 ] || fail "screenshot check"
echo "PASS: editor stroke start, undo and redo"
