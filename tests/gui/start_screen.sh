#!/bin/bash
# The real app: headless screenshot of the start screen, command-line errors, and (when Xvfb is
# installed) the real window. Usage: start_screen.sh path/to/dapple [build-dir]
set -u
app="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export XDG_RUNTIME_DIR="$tmp/run"  # the single-instance socket stays private to this test
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

# Reads a PNG with nothing but zlib and checks it looks like the start screen: the expected
# size, the backdrop around the edges, and a picture (aircraft, text) in the middle.
check_png() {
    PYTHONPATH="$here" python3 - "$1" "$2" "$3" <<'EOF'
import sys
from pngpixels import load
path, want_w, want_h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
w, h, px = load(path)
assert (w, h) == (want_w, want_h), f'size {w}x{h}, expected {want_w}x{want_h}'
backdrop = (18, 32, 46)
corners = [px(2, 2), px(w - 3, 2), px(2, h - 3), px(w - 3, h - 3)]
assert all(c == backdrop for c in corners), f'corners are not the backdrop: {corners}'
middle = [px(x, y) for y in range(h // 4, 3 * h // 4, 3) for x in range(w // 4, 3 * w // 4, 3)]
drawn = sum(1 for c in middle if c != backdrop)
colours = len(set(middle))
assert drawn > len(middle) // 10, f'only {drawn} of {len(middle)} middle pixels are drawn'
assert colours > 50, f'only {colours} colours in the middle: no shaded aircraft'
print(f'{path}: {w}x{h}, {drawn}/{len(middle)} middle pixels drawn, {colours} colours')
EOF
}

# Headless, no display at all.
env -u DISPLAY SDL_VIDEODRIVER=dummy "$app" --screen start --headless --frames 3 --screenshot "$tmp/out.png" --data-dir "$tmp/data" \
    || fail "headless run exited with $?"
[ -s "$tmp/out.png" ] || fail "no screenshot written"
check_png "$tmp/out.png" 1365 768 || fail "headless screenshot does not show the start screen"
[ -d "$tmp/data/config" ] || fail "--data-dir was not used"

# Command line.
"$app" --bogus 2>"$tmp/err"; rc=$?
[ $rc -eq 2 ] || fail "--bogus exited with $rc, expected 2"
grep -q -- "--bogus" "$tmp/err" || fail "--bogus: the message does not name the option"
"$app" --headless --frames zero 2>/dev/null; rc=$?
[ $rc -eq 2 ] || fail "--frames zero exited with $rc, expected 2"
"$app" --headless --screenshot "$tmp/x.jpg" 2>/dev/null; rc=$?
[ $rc -eq 2 ] || fail "a non-PNG screenshot name exited with $rc, expected 2"
"$app" --version >"$tmp/version" || fail "--version exited with $?"
grep -q "^dapple [0-9]" "$tmp/version" || fail "--version printed: $(cat "$tmp/version")"
"$app" --help | grep -q -- "--screenshot" || fail "--help does not list the options"

# The dapple:// handler goes into the user's own desktop folders.
env HOME="$tmp/home" XDG_DATA_HOME="$tmp/home/share" XDG_CONFIG_HOME="$tmp/home/config" \
    "$app" --register-url-handler >/dev/null || fail "--register-url-handler exited with $?"
grep -q "^MimeType=x-scheme-handler/dapple;" "$tmp/home/share/applications/dapple.desktop" \
    || fail "no desktop entry for dapple:// links"

# The real window under a virtual display, captured by the app itself.
if command -v xvfb-run >/dev/null; then
    # The X11 and D-Bus libraries SDL loads and unloads leave small leaks a sanitizer build
    # would report; the headless run above keeps the leak check for our own code.
    env -u SDL_VIDEODRIVER ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" timeout 120 xvfb-run -a -s "-screen 0 1600x900x24" \
        "$app" --screen start --frames 90 --screenshot "$tmp/window.png" --data-dir "$tmp/data" \
        || fail "windowed run under Xvfb exited with $?"
    check_png "$tmp/window.png" 1365 768 || fail "window screenshot does not show the start screen"
else
    echo "xvfb-run not found: window check skipped"
fi
echo "PASS"
