#!/bin/bash
# A new user's first run, offline, in the real app under a virtual X server: the game is missing,
# "Start offline" opens the catalogue, a search narrows it to one card, the card is chosen and
# "Paint this aircraft" opens the editor on that aircraft. Usage: catalogue_pick.sh path/to/dapple
set -u
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/xvfb.bash"
export DAPPLE_PLATFORM_GAMEINSTALLED=false DAPPLE_PLATFORM_ONLINE=false

log="$tmp/app.log"
start_app "$log" --data-dir "$tmp/data" --screenshot "$tmp/end.png"
WIDTH=$W HEIGHT=$H

# Window pixels of named places of the screens, from their layout rules (UI units: the shorter
# side is 768, origin at the centre, y up).
where() {
    python3 - "$WIDTH" "$HEIGHT" "$1" <<'PY'
import sys, math
W, H, what = float(sys.argv[1]), float(sys.argv[2]), sys.argv[3]
s = min(W, H) / 768
vw, vh = W / s, H / s
top, left, right = vh / 2, -vw / 2, vw / 2
wide = vw >= 1000
grid_right = right - 330 - 16 if wide else right - 8
grid_top, grid_bottom = top - 64 - 64 - 8, -top + 12
if what == 'offline':      # the game-missing pop-up's offline button
    x, y = 150, -96
elif what == 'search':
    search_w = min(max(grid_right - (left + 16) - 3 * 196 - 24, 200), 420)
    x, y = left + 16 + search_w / 2, top - 64 - 32
elif what == 'card':       # the first cell of the grid
    gw = grid_right - (left + 8) - 24
    cols = max(1, math.floor((gw - 12 + 6) / (236 + 6)))
    used = cols * 236 + (cols - 1) * 6
    cx = (left + 8 + grid_right) / 2 - 12
    x = cx - gw / 2 + max(6, (gw - used) / 2) + 118
    y = grid_top - 6 - 98
elif what == 'accept':
    x, y = right - 165 - 8, (grid_top + grid_bottom) / 2 - 150
elif what == 'canvas':     # the middle of the editor's canvas area
    x, y = -86, 6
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

wait_log "$log" "User is not connected to internet"
sleep 0.5           # the offline controls slide in
click offline
wait_log "$log" "Catalogue shown:"
click search
xdotool type --delay 60 "dc-"
sleep 0.3
click card
click accept
wait_log "$log" "Editor opened on aircraft"
wait_log "$log" "Tools ready: Brush"
end_app "$log"
[ -s "$tmp/end.png" ] || fail "no screenshot"

grep -q "Editor opened on aircraft DC-3 " "$tmp/app.log" ||
    { cat "$tmp/app.log" >&2; fail "the editor did not open on the searched aircraft"; }
read -r cx cy <<<"$(where canvas)"
PYTHONPATH="$here" python3 - "$tmp/end.png" "$cx" "$cy" <<'PY'
import sys
from pngpixels import load
w, h, px = load(sys.argv[1])
x, y = int(sys.argv[2]), int(sys.argv[3])
# The editor's light canvas area around the aircraft, not the catalogue's dark backdrop.
light = sum(1 for dx in range(-400, 401, 40) for dy in (-150, 150) if sum(px(x + dx, y + dy)) > 500)
assert light >= 15, f'the editor canvas is not shown ({light} light samples)'
print('editor shown')
PY
[ $? -eq 0 ] || fail "screenshot check"
echo "PASS: offline start, search, pick, editor on DC-3"
