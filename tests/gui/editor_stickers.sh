#!/bin/bash
# The sticker library and the eyedropper in the real app under a virtual X server: open the
# library, make a text sticker (one square) in a chosen font, stamp it, turn the colour green, then
# take the text's red back from the livery with the eyedropper. The screenshot is checked on the
# aircraft.
# Usage: editor_stickers.sh path/to/dapple [build-dir]
set -u
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/editor_lib.bash"

click() {  # click WID UIX UIY
    read -r cx cy <<<"$(px "$2" "$3")"
    xdotool mousemove --window "$1" "$cx" "$cy"
    sleep 0.2
    xdotool click 1
    sleep 0.4
}
tool_click() {  # tool bar button i (0 Brush, 2 Sticker), then the tools take input again
    read -r bx by <<<"$(px "$(left 63)" $((6 + 250 - 100 * $2)))"
    xdotool mousemove --window "$1" "$bx" "$by"
    sleep 0.1
    switch_tool xdotool click 1
}
left() { python3 -c "import sys; w,h,x=map(float,sys.argv[1:]); print(-w/(h/768)/2+x)" "$W" "$H" "$1"; }
at() { px $(canvas "$1" "$2"); }

# The font list holds every family the app sees (xvfb.bash's private fonts) once, by its first
# name, in byte order; the chosen one is checked by name in the log.
serif=$(fc-list : family | cut -d, -f1 | LC_ALL=C sort -u | grep -n -x 'DejaVu Serif' | cut -d: -f1)
[ -n "$serif" ] || fail "DejaVu Serif is not among the test's fonts"

text_sticker() {
    local wid=$1
    tool_click "$wid" 2                            # the Sticker tool
    click "$wid" -20 262                           # its Library button
    wait_log "$log" "Sticker library listed" 1 30
    click "$wid" 260 25                            # the text field
    xdotool type --delay 150 '■'
    click "$wid" 210 -21                           # the font button opens the list
    # Entry n of the list: the entries start at the popup's middle (-201, where the list's scroll
    # view keeps its content's origin), 38 units apart.
    click "$wid" 210 $((-201 - 20 - 38 * (serif - 1)))
    wait_log "$log" "Sticker font chosen: DejaVu Serif" 1 30
    click "$wid" 360 -21                           # Create text: chosen at once
    wait_log "$log" "Text sticker made" 1 30
    click "$wid" 402 271                           # close the library
    read -r sx sy <<<"$(at 450 130)"
    xdotool mousemove --window "$wid" "$sx" "$sy"
    sleep 0.2
    xdotool click --repeat 2 --delay 80 1          # stamp where the preview floats
    sleep 0.6
}
green_then_pick() {
    local wid=$1
    click "$wid" "$(left 44)" -346                 # the colour button opens the panel
    sleep 0.6
    click "$wid" "$(left 101)" -130                # its code field
    xdotool key --repeat 9 --delay 30 BackSpace
    xdotool type --delay 50 '00FF00'
    xdotool key Return
    sleep 0.4
    # Drag from the eyedropper button onto the stamped text, and let go there.
    read -r ex ey <<<"$(px "$(left 294)" 272)"
    read -r tx ty <<<"$(at 450 130)"
    drag "$wid" "$ex" "$ey" "$tx" "$ty" 25
    sleep 0.4
    click "$wid" "$(left 44)" -346                 # close the colour panel
    tool_click "$wid" 0                            # back to the brush: the preview goes away
}

run picked text_sticker green_then_pick

grep -q 'CustomText' <(ls "$tmp/picked/Stickers" 2>/dev/null) || fail "no text sticker file was stored"
read -r bx by <<<"$(px "$(left 44)" -346)"
PYTHONPATH="$here" python3 - "$tmp/picked.png" $(at 450 130) $(at 450 235) "$bx" "$by" <<'EOF2'
import sys
from pngpixels import load
w, h, px = load(sys.argv[1])
v = list(map(int, sys.argv[2:]))
text, empty, button = (v[0], v[1]), (v[2], v[3]), (v[4], v[5])
red = lambda c: c[0] > 140 and c[1] < 110 and c[2] < 110
green = lambda c: c[1] > 140 and c[0] < 110
assert red(px(*text)), f'no red text stamped on the aircraft: {px(*text)}'
assert not red(px(*empty)), f'the stamp reaches too far: {px(*empty)}'
assert red(px(*button)) and not green(px(*button)), f'the eyedropper did not take the red back: {px(*button)}'
print('text sticker stamped and its colour picked back')
EOF2
[ $? -eq 0 ] || fail "screenshot check"
echo "PASS: editor stickers"
