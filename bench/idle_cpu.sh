#!/bin/bash
# Idle CPU of the real app: opens a screen in a window under a virtual X server, leaves it
# untouched for a while and prints the share of one core the process used meanwhile.
# Usage: bench/idle_cpu.sh path/to/dapple [seconds=10] [screen=editor] [WxH of the display=1600x900]
set -u
app="${1:?usage: idle_cpu.sh path/to/dapple [seconds] [screen] [display size]}"
secs="${2:-10}"
screen="${3:-editor}"
size="${4:-1600x900}"
command -v Xvfb >/dev/null || { echo "Xvfb is needed (scripts/bootstrap installs it)" >&2; exit 1; }

tmp=$(mktemp -d)
xpid="" apid=""
cleanup() {
    [ -n "$apid" ] && kill "$apid" 2>/dev/null
    [ -n "$xpid" ] && kill "$xpid" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR="$tmp/run"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY SDL_VIDEODRIVER

display=""
for d in $(seq 161 230); do
    if [ ! -e "/tmp/.X$d-lock" ] && [ ! -e "/tmp/.X11-unix/X$d" ]; then display=$d; break; fi
done
[ -n "$display" ] || { echo "no free X display number" >&2; exit 1; }
Xvfb ":$display" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
xpid=$!
export DISPLAY=":$display"
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done

"$app" --screen "$screen" --data-dir "$tmp/data" >"$tmp/log" 2>&1 &
apid=$!
sleep 2  # start-up and the screen's opening animations are not idle time

ticks() { awk '{print $14 + $15}' "/proc/$apid/stat"; }  # user + system, in clock ticks
hz=$(getconf CLK_TCK)
[ -e "/proc/$apid/stat" ] || { echo "the app ended early:" >&2; cat "$tmp/log" >&2; exit 1; }
t0=$(ticks)
s0=$(date +%s.%N)
sleep "$secs"
[ -e "/proc/$apid/stat" ] || { echo "the app ended early:" >&2; cat "$tmp/log" >&2; exit 1; }
t1=$(ticks)
s1=$(date +%s.%N)
python3 -c "import sys; t0,t1,hz,s0,s1=map(float,sys.argv[1:6]); print(f'idle CPU ({sys.argv[6]} screen, {s1-s0:.1f} s untouched): {100*(t1-t0)/hz/(s1-s0):.1f} % of one core')" \
    "$t0" "$t1" "$hz" "$s0" "$s1" "$screen"
