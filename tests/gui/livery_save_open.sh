#!/bin/bash
# A livery's whole round in one run of the real app, offline: paint on an aircraft, save it under
# a name through the save dialog (Ctrl+S, type, Return), the quit button back to the main screen,
# "Your liveries", the new card, open it, and the same pixels on the canvas.
# Usage: livery_save_open.sh dapple
set -u
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/editor_lib.bash"
export DAPPLE_PLATFORM_GAMEINSTALLED=false DAPPLE_PLATFORM_ONLINE=false

log="$tmp/app.log"
start_app "$log" --screen main --data-dir "$tmp/data" --screenshot "$tmp/opened.png"
wait_log "$log" "Catalogue shown:"
click_on card
click_on accept
wait_log "$log" "Tools ready: Brush"

# One stroke across the canvas, then the pointer off it (its cursor ring hides).
read -r ax ay <<<"$(px $(canvas 250 130))"
read -r mx _ <<<"$(px $(canvas 450 130))"
read -r bx _ <<<"$(px $(canvas 650 130))"
read -r qx qy <<<"$(px 0 352)"
xdotool mousemove --window "$wid" "$ax" "$ay" mousedown 1 mousemove --window "$wid" "$mx" "$ay" \
    mousemove --window "$wid" "$bx" "$ay" mouseup 1 mousemove --window "$wid" "$qx" "$qy"
xdotool key --window "$wid" ctrl+s
xdotool type --window "$wid" "Blue Jet"
xdotool key --window "$wid" Return
wait_log "$log" "Local save, set zipThread to finished"
[ -d "$tmp/data/Saves/Blue Jet_local" ] || fail "no livery folder Blue Jet_local"

click_on quit
wait_log "$log" "Back on the main screen in"
click_on liveries
wait_log "$log" "Tab shown: your liveries"
click_on card
click_on open
wait_log "$log" "Editor opened on aircraft" 2
wait_log "$log" "normal Unzip succedeed or new unpack"
xdotool mousemove --window "$wid" "$qx" "$qy"
end_app "$log"
grep -F "Back on the main screen in" "$log"

# The stroke where it was painted, and only there: the canvas above and below it is not red.
PYTHONPATH="$here" python3 - "$tmp/opened.png" "$ax" "$bx" "$ay" <<'PY'
import sys
from pngpixels import load
_, _, px = load(sys.argv[1])
ax, bx, y = map(int, sys.argv[2:])
red = lambda p: p[0] > 150 and p[1] < 110 and p[2] < 110
line = [(x, y) for x in range(ax + 10, bx - 10, 6)]
missing = [q for q in line if not red(px(*q))]
assert not missing, f'{len(missing)} of {len(line)} stroke pixels are not red after opening, e.g. {missing[:3]}'
around = [(x, y + dy) for x in range(ax + 10, bx - 10, 24) for dy in (-40, 40)]
stray = [q for q in around if red(px(*q))]
assert not stray, f'red beside the stroke: {stray[:3]}'
print(f'{len(line)} stroke pixels back')
PY
[ $? -eq 0 ] || fail "pixels"
echo "PASS: paint, save as Blue Jet, back to the main screen, open from Your liveries, same pixels"
