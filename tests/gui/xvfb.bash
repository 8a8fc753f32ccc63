# Shared by the GUI tests (sourced, not run): a private virtual X server, the app started in a
# window on it, waiting on what the app logs, and the scripted end of a run.
# Expects $1 = the app binary; sets app, here, tmp, DISPLAY.
app="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v Xvfb >/dev/null && command -v xdotool >/dev/null ||
    fail "Xvfb and xdotool are needed (scripts/bootstrap installs them)"

tmp=$(mktemp -d)
xpid=""
pid=""
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    [ -n "$xpid" ] && kill "$xpid" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR="$tmp/run"  # the single-instance socket stays private to this test
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY
# The machine's language and desktop session stay out: the app speaks English and finds no portal.
export LC_ALL=C.UTF-8
unset DBUS_SESSION_BUS_ADDRESS
# The only fonts the app sees are the families the tests name, linked by name into a private
# folder: whatever else a machine has installed (a desktop's fonts, those a package pulled in)
# changes neither the lists the tests pick from nor the faces the app draws with.
mkdir -p "$tmp/fonts"
for family in "DejaVu Sans" "DejaVu Serif"; do
    files=$(fc-list -f '%{file}\n' ":family=$family" 2>/dev/null)
    [ -n "$files" ] || fail "the font $family is not installed (scripts/bootstrap installs fonts-dejavu-core)"
    while IFS= read -r f; do ln -sf "$f" "$tmp/fonts/"; done <<<"$files"
done
cat >"$tmp/fonts.conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig><dir>$tmp/fonts</dir><cachedir>$tmp/fontcache</cachedir></fontconfig>
EOF
export FONTCONFIG_FILE="$tmp/fonts.conf"
unset FONTCONFIG_PATH FONTCONFIG_SYSROOT
unset SDL_VIDEODRIVER  # a real X window, even when the test runner asks for the dummy driver

# until SECONDS COMMAND...: polls COMMAND every 50 ms; fails (returns 1) after SECONDS.
until_true() {
    local end=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$end" ] || return 1
        sleep 0.05
    done
}

# Xvfb picks a free display itself and writes its number once it listens: GUI tests running side
# by side never race for the same number.
Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-1600x900x24}" -nolisten tcp 3>"$tmp/display" >/dev/null 2>&1 &
xpid=$!
display_written() { [ -s "$tmp/display" ] && grep -q '[0-9]' "$tmp/display" || { kill -0 "$xpid" 2>/dev/null || exit 1; false; }; }
( until_true 20 display_written ) || fail "Xvfb did not start"
export DISPLAY=":$(tr -dc '0-9' <"$tmp/display")"
until_true 10 xdotool getmouselocation >/dev/null 2>&1 || fail "Xvfb did not start"

# log_count FILE TEXT: how many lines of FILE hold TEXT.
log_count() { grep -cF -- "$2" "$1" 2>/dev/null || true; }
# wait_log FILE TEXT [COUNT] [SECONDS]: until FILE holds TEXT on COUNT lines (the app still running).
wait_log() {
    local file=$1 text=$2 count=${3:-1} limit=${4:-60}
    has() { [ "$(log_count "$file" "$text")" -ge "$count" ]; }
    until_true "$limit" has || { cat "$file" >&2; fail "no '$text' (x$count) in $(basename "$file")"; }
}

# start_app LOG ARGS...: the app in a window (pid, wid, W, H set) once its window shows.
start_app() {
    local log=$1
    shift
    # GL drivers that SDL loads and unloads for a real window leave leaks a sanitizer build would
    # report from unknown modules; the unit tests keep the leak check for our own code.
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$app" "$@" >"$log" 2>&1 &
    pid=$!
    wid=""
    # Making the renderer can replace the first window with a new one (an OpenGL one): look for the
    # window once the renderer is there.
    renderer_made() { grep -qF "renderer: " "$log" 2>/dev/null || ! kill -0 "$pid" 2>/dev/null; }
    until_true 60 renderer_made
    find_window() {
        wid=$(xdotool search --onlyvisible --name '^Dapple$' 2>/dev/null | head -1)
        [ -n "$wid" ] || { kill -0 "$pid" 2>/dev/null || return 0; false; }
    }
    until_true 60 find_window
    [ -n "$wid" ] || { cat "$log" >&2; fail "no Dapple window"; }
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    W=$WIDTH
    H=$HEIGHT
}

# end_app LOG: ends the run as a frame budget would (SIGUSR1: the screenshot is written, no
# question asked) and checks that the app ended well.
end_app() {
    kill -USR1 "$pid" 2>/dev/null
    wait "$pid" || { cat "$1" >&2; fail "the app failed"; }
    pid=""
    # The X server drops the window a moment after the process is gone: until then the next run's
    # search would find this window instead of its own.
    window_gone() { ! xdotool getwindowname "$wid" >/dev/null 2>&1; }
    until_true 10 window_gone || fail "the window of the run that ended stays"
}

# place NAME: window pixels ("x y") of a named place of the screens, from their layout rules
# (UI units: the shorter side is 768, origin at the centre, y up; a wide window). Main screen:
# offline (the game-missing pop-up's button), search, card (the first cell of the grid), accept,
# liveries (the "Your liveries" tab), open (the livery panel's button); editor: quit, canvas (the
# middle of its canvas area).
place() {
    python3 - "$W" "$H" "$1" <<'PY'
import sys, math
W, H, what = float(sys.argv[1]), float(sys.argv[2]), sys.argv[3]
s = min(W, H) / 768
vw, vh = W / s, H / s
top, left, right = vh / 2, -vw / 2, vw / 2
grid_right = right - 330 - 16 if vw >= 1000 else right - 8
grid_top, grid_bottom = top - 64 - 64 - 8, -top + 12
mid = (grid_top + grid_bottom) / 2
if what == 'offline':
    x, y = 150, -96
elif what == 'search':
    search_w = min(max(grid_right - (left + 16) - 3 * 196 - 24, 200), 420)
    x, y = left + 16 + search_w / 2, top - 64 - 32
elif what == 'card':       # whole columns of 236 x 196 cells, the grid scaled to fill its width
    usable = grid_right - (left + 8) - 56 - 12 + 6
    scale = usable / (max(1, round(usable / 242)) * 242) * 0.999
    x = left + 8 + (6 + 118) * scale
    y = grid_top - (6 + 98) * scale
elif what == 'accept':
    x, y = right - 165 - 8, mid - 150
elif what == 'liveries':
    x, y = 90, top - 32
elif what == 'open':
    x, y = right - 165 - 8, mid - 90
elif what == 'quit':
    x, y = left + 40, top - 32
elif what == 'canvas':
    x, y = -86, 6
else:
    sys.exit('no place ' + what)
print(round(W / 2 + x * s), round(H / 2 - y * s))
PY
}
# click_on PLACE: a left click on a named place (see place).
click_on() {
    local x y
    read -r x y <<<"$(place "$1")" || fail "no place $1"
    xdotool mousemove --window "$wid" "$x" "$y" click 1
}
# offline_start LOG: the game-missing pop-up's offline button, until the catalogue shows.
offline_start() {
    wait_log "$1" "User is not connected to internet"
    sleep 0.5  # the pop-up slides in
    click_on offline
    wait_log "$1" "Catalogue shown:"
}
