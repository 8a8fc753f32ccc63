#!/bin/bash
# The editor in the real app under a virtual X server, driven with the mouse: a brush stroke
# across the aircraft, then the undo button. The screenshots before, after the stroke and after
# the undo are compared on the canvas. Usage: editor_paint.sh path/to/dapple [build-dir]
set -u
app="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v Xvfb >/dev/null && command -v xdotool >/dev/null ||
    fail "Xvfb and xdotool are needed (scripts/bootstrap installs them)"

tmp=$(mktemp -d)
xpid=""
cleanup() {
    [ -n "$xpid" ] && kill "$xpid" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR="$tmp/run"  # the single-instance socket stays private to this test
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY
unset SDL_VIDEODRIVER  # a real X window, even when the test runner asks for the dummy driver

display=""
for d in $(seq 91 160); do
    if [ ! -e "/tmp/.X$d-lock" ] && [ ! -e "/tmp/.X11-unix/X$d" ]; then display=$d; break; fi
done
[ -n "$display" ] || fail "no free X display number"
Xvfb ":$display" -screen 0 1600x900x24 -nolisten tcp >/dev/null 2>&1 &
xpid=$!
export DISPLAY=":$display"
for _ in $(seq 100); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
xdotool getmouselocation >/dev/null 2>&1 || fail "Xvfb did not start"

# Window pixels of a point given in UI units (origin at the window centre, y up).
geometry() {
    eval "$(xdotool getwindowgeometry --shell "$1")"
    W=$WIDTH
    H=$HEIGHT
}
px() {  # px UIX UIY -> "x y" in window pixels
    python3 -c "import sys; w,h,x,y=map(float,sys.argv[1:]); s=h/768; print(round(w/2+x*s), round(h/2-y*s))" "$W" "$H" "$1" "$2"
}
# A canvas pixel (layer coordinates) in UI units: the canvas area is centred at (-86, 6) between
# the tool bar and the layer panel, the 900 x 260 layers at scale 1 (the window is wide enough).
canvas() { python3 -c "import sys; x,y=map(float,sys.argv[1:]); print(-86+x-450, 6+y-130)" "$1" "$2"; }

stroke() {
    local wid=$1
    read -r ax ay <<<"$(px $(canvas 250 130))"
    read -r bx by <<<"$(px $(canvas 650 130))"
    xdotool mousemove --window "$wid" "$ax" "$ay"
    sleep 0.2
    xdotool mousedown 1
    for i in $(seq 1 40); do
        xdotool mousemove --window "$wid" $((ax + (bx - ax) * i / 40)) "$ay"
        sleep 0.02
    done
    xdotool mouseup 1
    sleep 0.3
    read -r qx qy <<<"$(px 0 352)"  # off the canvas, so its cursor ring hides
    xdotool mousemove --window "$wid" "$qx" "$qy"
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

# One run of the app: wait for its window, let the editor settle, do the actions, and let the
# frame count run out; the app then writes its screenshot.
run() {
    local name=$1
    shift
    # GL drivers that SDL loads and unloads for a real window leave leaks a sanitizer build would
    # report from unknown modules; the unit tests keep the leak check for our own code.
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
        "$app" --screen editor --data-dir "$tmp/$name" --frames 600 --screenshot "$tmp/$name.png" >"$tmp/$name.log" 2>&1 &
    local pid=$!
    local wid=""
    for _ in $(seq 200); do
        wid=$(xdotool search --onlyvisible --name '^Dapple$' 2>/dev/null | head -1)
        [ -n "$wid" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    [ -n "$wid" ] || { cat "$tmp/$name.log" >&2; fail "$name: no Dapple window"; }
    geometry "$wid"
    sleep 2.5  # the brush is chosen 0.5 s after the editor opens
    for action in "$@"; do "$action" "$wid"; sleep 0.5; done
    wait "$pid" || { cat "$tmp/$name.log" >&2; fail "$name: the app failed"; }
    [ -s "$tmp/$name.png" ] || fail "$name: no screenshot"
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
