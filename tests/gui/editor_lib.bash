# Shared by the editor GUI tests (sourced, not run): a virtual X server, the window's geometry,
# UI units and canvas pixels to window pixels, and one run of the app with actions.
# Expects $1 = the app binary; sets app, here, tmp, DISPLAY.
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

# Xvfb picks a free display itself and writes its number once it listens: GUI tests running side
# by side never race for the same number.
Xvfb -displayfd 3 -screen 0 1600x900x24 -nolisten tcp 3>"$tmp/display" >/dev/null 2>&1 &
xpid=$!
display=""
for _ in $(seq 200); do
    if [ "$(wc -l <"$tmp/display" 2>/dev/null)" -ge 1 ] 2>/dev/null; then
        display=$(tr -dc '0-9' <"$tmp/display")
        break
    fi
    kill -0 "$xpid" 2>/dev/null || break
    sleep 0.05
done
[ -n "$display" ] || fail "Xvfb did not start"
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
# drag WID X0 Y0 X1 Y1 STEPS: a left drag in window pixels, then the pointer leaves the canvas so
# its cursor ring hides.
drag() {
    local wid=$1 ax=$2 ay=$3 bx=$4 by=$5 n=$6
    xdotool mousemove --window "$wid" "$ax" "$ay"
    sleep 0.2
    xdotool mousedown 1
    for i in $(seq 1 "$n"); do
        xdotool mousemove --window "$wid" $((ax + (bx - ax) * i / n)) $((ay + (by - ay) * i / n))
        sleep 0.02
    done
    xdotool mouseup 1
    sleep 0.3
    read -r qx qy <<<"$(px 0 352)"
    xdotool mousemove --window "$wid" "$qx" "$qy"
}
canvas() { python3 -c "import sys; x,y=map(float,sys.argv[1:]); print(-86+x-450, 6+y-130)" "$1" "$2"; }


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

