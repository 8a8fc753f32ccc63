#!/bin/bash
# One Dapple per data folder, with real processes under a virtual X server: a start on another
# data folder opens its own window; a start on the folder of a running Dapple (by another name of
# the folder too), with or without a link, hands over to it, says so on the terminal and ends.
# Usage: single_instance.sh path/to/dapple [build-dir]
set -u
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/xvfb.bash"
export LANG=C.UTF-8 LC_ALL=C.UTF-8  # the hand-over's message in English
said="Dapple is already running: brought its window to the front"

mkdir -p "$tmp/a"
ln -s "$tmp/a" "$tmp/a-link"
log_a="$tmp/a.log"
start_app "$log_a" --data-dir "$tmp/a"  # the boot screen, which takes links
wid_a=$wid

# Another data folder: another instance, with a window of its own, while the first one runs.
log_b="$tmp/b.log"
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$app" --screen start --data-dir "$tmp/b" >"$log_b" 2>&1 &
pid_b=$!
trap 'kill -KILL "$pid_b" 2>/dev/null; cleanup' EXIT
two_windows() {
    kill -0 "$pid_b" 2>/dev/null || return 0
    [ "$(xdotool search --onlyvisible --name '^Dapple$' 2>/dev/null | wc -l)" -ge 2 ]
}
until_true 60 two_windows
kill -0 "$pid_b" 2>/dev/null || { wait "$pid_b"; rc=$?; cat "$log_b" >&2; fail "a start on another data folder ended (status $rc) instead of opening its window"; }
[ "$(xdotool search --onlyvisible --name '^Dapple$' | wc -l)" -ge 2 ] || fail "no second window"
grep -qF "$said" "$log_b" && fail "the start on another data folder said it handed over"

# second_start CASE ARGS...: a start on the first folder; it must end at once with status 0 and
# the message on its standard output.
second_start() {
    local what=$1
    shift
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" timeout 60 "$app" "$@" >"$tmp/out" 2>"$tmp/err"
    local rc=$?
    [ $rc -eq 0 ] || { cat "$tmp/out" "$tmp/err" >&2; fail "$what: exited with $rc"; }
    grep -qxF "$said" "$tmp/out" || { cat "$tmp/out" "$tmp/err" >&2; fail "$what: no '$said' on the terminal"; }
}
second_start "a start on the same folder" --data-dir "$tmp/a"
wait_log "$log_a" "Another start handed over: the window comes to the front" 1 30
second_start "a start on the same folder through a link to it" --data-dir "$tmp/a-link"
wait_log "$log_a" "Another start handed over: the window comes to the front" 2 30
second_start "a start on the same folder with a dapple:// link" --data-dir "$tmp/a" "dapple://loginInfos=e30="
wait_log "$log_a" "onDeepLinkActivated" 1 30
wait_log "$log_a" "Another start handed over: the window comes to the front" 3 30
[ "$(log_count "$log_b" "Another start handed over")" -eq 0 ] || fail "the instance on the other folder was asked to come to the front"

kill -USR1 "$pid_b"
wait "$pid_b" || { cat "$log_b" >&2; fail "the instance on the other folder failed"; }
wid=$wid_a
end_app "$log_a"
echo "PASS: one Dapple per data folder, hand-overs said on the terminal"
