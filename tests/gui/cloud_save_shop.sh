#!/bin/bash
# Signed in through the (stand-in) game, in the real app against devserver: sign in with Corvane,
# the main screen online, open an aircraft, paint, save to the cloud through the save dialog's
# toggle, submit the picture to the shop and go to the game. devserver's state then holds the
# template and the submitted PNG, and the stand-in game the shop link for the aircraft.
# Usage: cloud_save_shop.sh dapple BUILD_DIR
set -u
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/editor_lib.bash"
devserver="$2/devserver/devserver"
[ -x "$devserver" ] || fail "no devserver at $devserver"

# A private desktop: the corvane2: handler registered here stays this test's.
export XDG_DATA_HOME="$tmp/xdg-data" XDG_CONFIG_HOME="$tmp/xdg-config"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
state="$tmp/server"
"$devserver" --port 0 --state "$state" --app-config "$tmp/app.json" --exit-with-parent >"$tmp/devserver.out" 2>&1 &
listening() { grep -q '^ca-file ' "$tmp/devserver.out"; }
until_true 20 listening || { cat "$tmp/devserver.out" >&2; fail "devserver did not start"; }
"$devserver" --register-game-handler --state "$state" --data-dir "$tmp/data" >/dev/null || fail "cannot register the stand-in game"

# UI units of the editor's upload button: the top bar's right end, less its offset.
upload_button() { python3 -c "import sys; w,h=map(float,sys.argv[1:]); print(w*768/h/2-96, 352)" "$W" "$H"; }
# file_has FILE TEXT: FILE exists and holds TEXT.
file_has() { grep -qF -- "$2" "$1" 2>/dev/null; }

log="$tmp/app.log"
start_app "$log" --data-dir "$tmp/data" --config "$tmp/app.json" --screenshot "$tmp/end.png"
# Sign in: the connect button (Return presses it) opens the game, which hands the session back.
wait_log "$log" "Do we need to request a token : True"
wait_log "$log" "is Corvane installed ? : Yes"
xdotool key --window "$wid" Return
wait_log "$log" "Airline : "
wait_log "$log" "Catalogue shown:"
click_on card
click_on accept
wait_log "$log" "Editor opened on aircraft"
wait_log "$log" "Tools ready: Brush"
id=$(grep -o 'Editor opened on aircraft .*' "$log" | grep -o '([0-9]*' | tr -d '(' | head -1)
[ -n "$id" ] || fail "no aircraft id in the log"

# Paint a stroke, then save it to the cloud: Ctrl+S, the name, the toggle, Save.
read -r ax ay <<<"$(px $(canvas 250 130))"
read -r bx by <<<"$(px $(canvas 650 130))"
drag "$wid" "$ax" "$ay" "$bx" "$ay" 30
xdotool key --window "$wid" ctrl+s
xdotool type --window "$wid" "Blue Jet"
read -r x y <<<"$(px -210 0)"
xdotool mousemove --window "$wid" "$x" "$y" click 1
wait_log "$log" "setLiveryName : Blue Jet"
read -r x y <<<"$(px -100 -100)"
xdotool mousemove --window "$wid" "$x" "$y" click 1
wait_log "$log" "saveToCloud Blue Jet"
wait_log "$log" "The template Blue Jet_cloud is on the server"
file_has "$state/templates/index.json" "Blue Jet_cloud_" || fail "the template is not in the server's index"
# Each pop-up is used once it is in, and the next step waits until it is gone: while one fades,
# its shade takes the clicks and the upload button stays shut.
wait_log "$log" "Pop-up shown: CloudSaveSuccessfull"
xdotool key --window "$wid" Escape
wait_log "$log" "Pop-up hidden: CloudSaveSuccessfull"

# Submit to the shop under the name it was saved with, then go to the game.
read -r x y <<<"$(px $(upload_button))"
xdotool mousemove --window "$wid" "$x" "$y" click 1
wait_log "$log" "Pop-up shown: UploadPanel"
xdotool key --window "$wid" Return  # the panel's name field has the focus
wait_log "$log" "skin_name:Blue Jet"
until_true 20 file_has "$state/shop/skins.json" "Blue Jet" || fail "the shop has no submission"
wait_log "$log" "Pop-up shown: UploadSuccessfullPanel"
read -r x y <<<"$(px -120 -80)"
xdotool mousemove --window "$wid" "$x" "$y" click 1
wait_log "$log" "GoToCorvane: the game's shop is offered"
wait_log "$log" "Pop-up shown: GoToCorvane2Panel"
read -r x y <<<"$(px -120 -140)"
xdotool mousemove --window "$wid" "$x" "$y" click 1
link="corvane2://liveryShop?painter=$id"
until_true 15 file_has "$state/shop-links.txt" "$link" || fail "the stand-in game was not asked for $link"
end_app "$log"

# What the server kept: the template's files, and the submitted picture with the stroke in it.
tdir=$(find "$state/templates" -mindepth 1 -maxdepth 1 -type d | head -1)
[ -s "$tdir/layers.zip" ] && [ -s "$tdir/preview.png" ] || fail "the template's files are missing: $(ls -lR "$state/templates")"
png=$(find "$state/shop" -name 'skin-*.png' | head -1)
[ -n "$png" ] || fail "no submitted PNG in $state/shop"
PYTHONPATH="$here" python3 - "$png" "$tdir/preview.png" <<'PY' || fail "the submitted picture"
import sys
from pngpixels import load
load(sys.argv[2])  # the template's preview is a PNG too
w, h, at = load(sys.argv[1])
assert (w, h) == (900, 260), f'{w} x {h}'
red = [x for x in range(0, w, 4) if (lambda p: p[0] > 150 and p[1] < 110 and p[2] < 110)(at(x, 130))]
assert len(red) > 50, f'the stroke is not in the picture ({len(red)} red pixels on its row)'
print(f'{len(red)} red pixels of the stroke in the submitted picture')
PY
echo "PASS: signed in, painted, saved to the cloud, submitted to the shop, the game's shop opened for $id"
