#!/bin/bash
# A new user's first run, offline, in the real app under a virtual X server: the game is missing,
# "Start offline" opens the catalogue, a search narrows it to one card, the card is chosen and
# "Paint this aircraft" opens the editor on that aircraft. Usage: catalogue_pick.sh path/to/dapple
set -u
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/xvfb.bash"
export DAPPLE_PLATFORM_GAMEINSTALLED=false DAPPLE_PLATFORM_ONLINE=false

log="$tmp/app.log"
start_app "$log" --data-dir "$tmp/data" --screenshot "$tmp/end.png"

offline_start "$log"
click_on search
xdotool type --delay 60 "dc-"
sleep 0.3  # the grid lays the one card out
click_on card
click_on accept
wait_log "$log" "Editor opened on aircraft"
wait_log "$log" "Tools ready: Brush"
end_app "$log"
[ -s "$tmp/end.png" ] || fail "no screenshot"

grep -q "Editor opened on aircraft DC-3 " "$tmp/app.log" ||
    { cat "$tmp/app.log" >&2; fail "the editor did not open on the searched aircraft"; }
read -r cx cy <<<"$(place canvas)"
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
