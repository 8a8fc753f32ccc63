# Shared by the editor GUI tests (sourced, not run): the window's geometry, UI units and canvas
# pixels to window pixels, and one run of the app with actions (on the virtual X server of
# xvfb.bash). Expects $1 = the app binary.
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/xvfb.bash"

# Window pixels of a point given in UI units (origin at the window centre, y up).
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


# One run of the app: wait until the editor takes input (its first tool is ready), do the actions,
# then end the run, which writes the screenshot.
run() {
    local name=$1
    shift
    log="$tmp/$name.log"
    start_app "$log" --screen editor --data-dir "$tmp/$name" --screenshot "$tmp/$name.png"
    wait_log "$log" "Tools ready: Brush"
    for action in "$@"; do "$action" "$wid"; sleep 0.1; done
    end_app "$log"
    [ -s "$tmp/$name.png" ] || fail "$name: no screenshot"
}
# switch_tool COMMAND...: runs the click COMMAND and waits until the tools take input again.
switch_tool() {
    local before
    before=$(log_count "$log" "Tools ready:")
    "$@"
    wait_log "$log" "Tools ready:" $((before + 1)) 10
}
