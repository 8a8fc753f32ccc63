#!/bin/bash
# A livery's whole round, offline, in the real app: paint on an aircraft, save it under a name
# through the save dialog (Ctrl+S, type, Return), start again on the main screen, find the card in
# "Your liveries", open it, and see the same pixels on the canvas. Usage: livery_save_open.sh dapple
set -u
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/editor_lib.bash"
export DAPPLE_PLATFORM_GAMEINSTALLED=false DAPPLE_PLATFORM_ONLINE=false

# Window pixels of the main screen's places (UI units: the shorter side is 768, y up).
where() {
    python3 - "$W" "$H" "$1" <<'PY'
import sys, math
W, H, what = float(sys.argv[1]), float(sys.argv[2]), sys.argv[3]
s = min(W, H) / 768
vw, vh = W / s, H / s
top, left, right = vh / 2, -vw / 2, vw / 2
grid_right = right - 330 - 16
grid_top, grid_bottom = top - 64 - 64 - 8, -top + 12
mid = (grid_top + grid_bottom) / 2
if what == 'offline':
    x, y = 150, -96
elif what == 'card':       # the first cell of the grid
    gw = grid_right - (left + 8) - 24
    cols = max(1, math.floor((gw - 12 + 6) / (236 + 6)))
    used = cols * 236 + (cols - 1) * 6
    cx = (left + 8 + grid_right) / 2 - 12
    x = cx - gw / 2 + max(6, (gw - used) / 2) + 118
    y = grid_top - 6 - 98
elif what == 'accept':
    x, y = right - 165 - 8, mid - 150
elif what == 'liveries':   # the "Your liveries" tab
    x, y = 90, top - 32
elif what == 'open':       # the open button of the livery's selection panel
    x, y = right - 165 - 8, mid - 90
print(round(W / 2 + x * s), round(H / 2 - y * s))
PY
}
click() {
    read -r x y <<<"$(where "$1")"
    xdotool mousemove --window "$wid" "$x" "$y"
    sleep 0.2
    xdotool click 1
    sleep 0.4
}
offline_start() {
    wait_log "$log" "User is not connected to internet"
    sleep 0.5
    click offline
    wait_log "$log" "Catalogue shown:"
}

# 1. Paint and save.
log="$tmp/paint.log"
start_app "$log" --data-dir "$tmp/data" --screenshot "$tmp/painted.png"
offline_start
click card
click accept
wait_log "$log" "Tools ready: Brush"
read -r ax ay <<<"$(px $(canvas 250 130))"
read -r bx by <<<"$(px $(canvas 650 130))"
drag "$wid" "$ax" "$ay" "$bx" "$ay" 40
xdotool key --window "$wid" ctrl+s
sleep 0.4
xdotool type --delay 60 "Blue Jet"
xdotool key --window "$wid" Return
wait_log "$log" "Local save, set zipThread to finished"
sleep 0.5
end_app "$log"
[ -d "$tmp/data/Saves/Blue Jet_local" ] || fail "no livery folder Blue Jet_local"

# 2. Start again, find the card, open it.
log="$tmp/open.log"
start_app "$log" --data-dir "$tmp/data" --screenshot "$tmp/opened.png"
offline_start
click liveries
click card
click open
wait_log "$log" "Editor opened on aircraft"
wait_log "$log" "normal Unzip succedeed or new unpack"
sleep 0.8
end_app "$log"

PYTHONPATH="$here" python3 - "$tmp/painted.png" "$tmp/opened.png" "$ax" "$bx" "$ay" <<'PY'
import sys
from pngpixels import load
_, _, before = load(sys.argv[1])
_, _, after = load(sys.argv[2])
ax, bx, y = map(int, sys.argv[3:])
line = [(x, y) for x in range(ax + 10, bx - 10, 6)]
red = lambda p: p[0] > 150 and p[1] < 110 and p[2] < 110
assert all(red(before(*q)) for q in line), 'the stroke is not on the painted canvas'
differ = [q for q in line if max(abs(a - b) for a, b in zip(before(*q), after(*q))) > 2]
assert not differ, f'{len(differ)} stroke pixels differ after opening, e.g. {differ[:3]}'
print(f'{len(line)} stroke pixels the same')
PY
[ $? -eq 0 ] || fail "pixels"
echo "PASS: paint, save as Blue Jet, open from Your liveries, same pixels"
