#!/bin/bash
# SIGTERM (the window's close, without a window manager) in the frame a save is asked for: the
# real app waits for the save, then ends without asking about the work it just wrote.
# Usage: editor_quit_while_saving.sh path/to/dapple [build-dir]
set -u
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/editor_lib.bash"

log="$tmp/app.log"
start_app "$log" --screen editor --data-dir "$tmp/data"
wait_log "$log" "Tools ready: Brush"
read -r ax ay <<<"$(px $(canvas 250 130))"
read -r bx _ <<<"$(px $(canvas 650 130))"
read -r qx qy <<<"$(px 0 352)"
xdotool mousemove --window "$wid" "$ax" "$ay" mousedown 1 mousemove --window "$wid" "$bx" "$ay" \
    mouseup 1 mousemove --window "$wid" "$qx" "$qy"
xdotool key --window "$wid" ctrl+s
xdotool type --window "$wid" "Quick"
# Return and SIGTERM reach the app in one go: stopped, it gets the key on its X connection and the
# signal pending; resumed, one pump takes the key (the save is asked for) and then the quit.
received() { ss -xpH 2>/dev/null | grep -F "pid=$pid," | awk '{n += $3} END {print n + 0}'; }
kill -STOP "$pid"
before=$(received)
xdotool key --window "$wid" Return
queued() { [ "$(received)" -gt "$before" ]; }
until_true 10 queued || fail "the key did not reach the stopped app"
kill -TERM "$pid"
kill -CONT "$pid"
ended() { ! kill -0 "$pid" 2>/dev/null; }
until_true 60 ended || { cat "$log" >&2; fail "the app stayed open after the quit"; }
wait "$pid" || { cat "$log" >&2; fail "the app failed"; }
pid=""
[ -f "$tmp/data/Saves/Quick_local/layers.zip" ] || fail "the livery was not saved"
grep -qF "Local save, set zipThread to finished" "$log" || fail "the save did not finish"
echo "PASS: the quit waited for the save ($(grep -cF "ZipThread is active" "$log") frames) and ended"
