#!/bin/bash
# The sticker library and the eyedropper in the real app under a virtual X server. First the font
# list, among whose fonts one has symbols only: it hangs under its button as tall as its three
# entries, and names the symbol font in the UI font, not in boxes. Then: make a text sticker (one
# square) in a chosen font (the library closes, the text chosen), stamp it, turn the colour green,
# then take the text's red back from the livery with the eyedropper. The screenshots are checked.
# Usage: editor_stickers.sh path/to/dapple build-dir
set -u
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/editor_lib.bash"

# A font of the tests' own that has a star and no letters, among the private fonts.
font_maker="${2:-}/tests/make_test_font"
[ -x "$font_maker" ] || fail "no $font_maker (the build folder is the second argument)"
"$font_maker" "$tmp/fonts/dapple-test-symbols.ttf" "Dapple Test Symbols" "★" || fail "the test font was not made"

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

# The font list holds every family the app sees (xvfb.bash's private fonts and the symbol font)
# once, by its first name, in byte order; the chosen one is checked by name in the log.
families=$(fc-list : family | cut -d, -f1 | LC_ALL=C sort -u)
[ "$(wc -l <<<"$families")" -eq 3 ] || fail "not the three test fonts: $families"
serif=$(grep -n -x 'DejaVu Serif' <<<"$families" | cut -d: -f1)
symbols=$(grep -n -x 'Dapple Test Symbols' <<<"$families" | cut -d: -f1)
[ -n "$serif" ] && [ -n "$symbols" ] || fail "DejaVu Serif or the symbol font is not among the test's fonts"
# Entry n of the list, in UI units: the list hangs 4 under the font button (whose bottom is at -41),
# its entries 38 apart inside a margin of 5.
entry_y() { echo $((-45 - 5 - 19 - 38 * ($1 - 1))); }

font_list() {
    local wid=$1
    tool_click "$wid" 2                            # the Sticker tool
    click "$wid" -20 262                           # its Library button
    wait_log "$log" "Sticker library listed" 1 30
    click "$wid" 210 -21                           # the font button opens the list
    wait_log "$log" "Font list: 3 families" 1 30
}

text_sticker() {
    local wid=$1
    tool_click "$wid" 2                            # the Sticker tool
    click "$wid" -20 262                           # its Library button
    wait_log "$log" "Sticker library listed" 1 30
    click "$wid" 260 25                            # the text field
    xdotool type --delay 150 '■'
    click "$wid" 210 -21                           # the font button opens the list
    click "$wid" 260 "$(entry_y "$serif")"
    wait_log "$log" "Sticker font chosen: DejaVu Serif" 1 30
    click "$wid" 360 -21                           # Create text: chosen at once, the library closes
    wait_log "$log" "Text sticker made" 1 30
    wait_log "$log" "Sticker library closed" 1 10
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

run fonts font_list
# Window pixels of the symbol font's entry row and of two points at the list's middle: just inside
# its lower edge (under the third entry) and just below it.
bottom=$((-45 - 3 * 38 - 10))
PYTHONPATH="$here" python3 - "$tmp/fonts.png" $(px 120 $(($(entry_y "$symbols") + 14))) $(px 400 $(($(entry_y "$symbols") - 14))) \
    $(px 260 $((bottom + 4))) $(px 260 $((bottom - 8))) <<'EOF2'
import sys
from pngpixels import load
w, h, px = load(sys.argv[1])
x0, y0, x1, y1, ix, iy, ox, oy = map(int, sys.argv[2:])
ink = [(x, y) for y in range(y0, y1 + 1) for x in range(x0, x1 + 1) if min(px(x, y)) > 170]
assert len(ink) > 30, f'no name in the symbol font\'s entry ({len(ink)} light pixels)'
xs, ys = [p[0] for p in ink], [p[1] for p in ink]
fill = len(ink) / ((max(xs) - min(xs) + 1) * (max(ys) - min(ys) + 1))
assert fill < 0.45, f'the symbol font\'s name is drawn as boxes ({fill:.2f} of its box is ink)'
backdrop = (24, 40, 56)
near = lambda c: sum(abs(a - b) for a, b in zip(c, backdrop)) < 20
assert near(px(ix, iy)), f'the list ends before its third entry: {px(ix, iy)}'
assert not near(px(ox, oy)), f'the list runs on below its entries: {px(ox, oy)}'
print(f'font list fits its entries; the symbol font named in letters ({fill:.2f} ink)')
EOF2
[ $? -eq 0 ] || fail "font list check"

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
