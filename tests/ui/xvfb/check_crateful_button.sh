#!/usr/bin/env bash
# The Crateful button follows the music source, seen on the screen: a start with no source
# chosen shows no button (the mix information pane stands where it would be) until the music
# server lists its sources and the first one is taken; Options' Crateful page with "None" and
# OK takes it away again (hidden and not clickable, the gap closed), and a source with OK
# brings it back.
#   check_crateful_button.sh VXUI      (SonavixMixer and vxlib stand next to vxui)
set -u
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "$(dirname "$1")" && pwd)
. "$here/xvfb.sh"
. "$here/mainwindow.sh"
xvfb_start
FAILED=0
fail() { echo "FAIL: $*" >&2; FAILED=1; }

mainwindow_home
skin="$SONAVIX_HOME/skins/flat"
cache="$XVFB_WORK/test.vxlib"
mainwindow_library "$bin" "$cache" Alpha Beta
state="$XVFB_WORK/state"
refresh() { mainwindow_refresh "$state"; }
line() { grep -m1 "^$* " "$state"; }

# A first run with no server makes the preferences; then no music source is chosen (field
# 38) and the options open on their Crateful page (field 41).
mainwindow_start "$bin" "$cache" "$state" -host 127.0.0.1:1 -ideashost 127.0.0.1:1
mainwindow_end INT
python3 - "$here/../program" "$SONAVIX_HOME" <<'PY'
import struct, sys
sys.path.insert(0, sys.argv[1])
from preferences import preference_fields, preferences_file
offsets = {}
preference_fields(sys.argv[2], offsets)
with open(preferences_file(sys.argv[2]), "r+b") as f:
    for field, value in ((38, 0), (41, 27)):
        f.seek(offsets[field])
        f.write(struct.pack(">i", value))
PY

# The music server answers the sources' request after a while, with sources 7 and 9.
cat >"$XVFB_WORK/script.json" <<'JSON'
{"MusicSourceRequest": [{"answer": "sources", "fault": "slow", "seconds": 4, "sources": [
 {"version": 2, "id": 7, "name": "Seven"}, {"version": 2, "id": 9, "name": "Nine"}]}]}
JSON
python3 "$here/../../server/fake_music_server.py" --script "$XVFB_WORK/script.json" \
    >"$XVFB_WORK/server.out" 2>/dev/null &
SERVER_PID=$!
trap 'kill $SERVER_PID 2>/dev/null; xvfb_stop' EXIT
for i in $(seq 1 50); do [ -s "$XVFB_WORK/server.out" ] && break; sleep 0.1; done
address="127.0.0.1:$(head -n 1 "$XVFB_WORK/server.out")"

# the button's pictures in the flat skin: any of them on the screen means it is there
pictures=" $(for s in "" _over _down _inact; do element_colour "$skin" "btn_store$s"; done | tr '\n' ' ')"
# expect_button SHOWN WHAT: the state lines and the screen agree that the button is (1) or is
# not (0) there; where it stands (or stood: BX BY) the screen shows one of its pictures or none
expect_button() {
    refresh
    local _i _s enabled visible L T R B colour
    read -r _ _i _s enabled visible L T R B <<<"$(line button 4)"
    read -r _ WX WY _ _ <<<"$(line window)"
    read -r _ _ _ ML _ _ _ <<<"$(line pane mixinfo)"
    # a hidden button keeps the place it would take
    BX=$((WX + (L + R) / 2)) BY=$((WY + (T + B) / 2))
    if [ "$1" = 1 ]; then
        [ "$visible" = 1 ] || fail "$2: button 4 hidden: $(line button 4)"
        [ "$ML" -gt "$R" ] || fail "$2: the mix information pane at $ML, under the button"
    else
        [ "$visible $enabled" = "0 0" ] || fail "$2: button 4 visible or enabled: $(line button 4)"
        [ "$ML" -lt "$R" ] || fail "$2: the mix information pane left the gap: at $ML"
    fi
    colour=$(pixel "$BX" "$BY")
    case "$pictures" in
    *" $colour "*) [ "$1" = 1 ] || fail "$2: the button's picture still shows ($colour)" ;;
    *) [ "$1" = 0 ] || fail "$2: no picture of the button at ($BX, $BY): $colour" ;;
    esac
}
# wait_button SHOWN: until the state lines show the button so, at most 20 s
wait_button() {
    local i
    for i in $(seq 1 100); do
        refresh
        [ "$(line button 4 | cut -d' ' -f5)" = "$1" ] && return 0
        sleep 0.2
    done
    return 1
}

# attended, so that the options open (the start asks whether to analyse: answered later);
# the dialogs made for the program's run are left to the system at its end
ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" SONAVIX_SKIN=flat SONAVIX_UI_STATE="$state" \
    program_start "$bin/SonavixMixer" -noauto \
    -host "$address" -ideashost "$address" "$cache"
for i in $(seq 1 100); do
    xdotool search --name '^Quorvane Sonavix Mixer$' >/dev/null 2>&1 && break
    sleep 0.1
done
sleep 1
# no source chosen: no button, its place taken by the mix information pane
expect_button 0 "start, no source yet"
wait_button 1 || fail "the button did not come with the sources"
expect_button 1 "start, the sources listed"
# the start's question about analysis, answered No
for i in $(seq 1 100); do
    refresh
    grep -q '^dialog message' "$state" && break
    sleep 0.2
done
grep -q '^dialog message' "$state" || fail "no question at the start"
xdotool key Escape
sleep 0.5
refresh
grep -q '^dialog message' "$state" && fail "the start's question stayed"

# the visible windows other than the main window
dialogs() {
    xdotool search --onlyvisible --class . 2>/dev/null |
        grep -vxF "$(xdotool search --name '^Quorvane Sonavix Mixer$' | head -n 1)"
}
# options RX RY: Options opened from the File menu, its Crateful page, a click on the
# radio at (RX, RY) of the dialog and on OK
options() {
    mainwindow_menu_item "$state" 5 32771 || { fail "no Options item"; return 1; }
    local i dialog=""
    for i in $(seq 1 300); do
        dialog=$(dialogs | tail -n 1)
        [ -n "$dialog" ] && break
        sleep 0.1
    done
    [ -n "$dialog" ] || { fail "Options did not open"; return 1; }
    sleep 0.5
    eval "$(xdotool getwindowgeometry --shell "$dialog" | grep -E '^(X|Y)=' | sed 's/^/D_/')"
    xdotool mousemove $((D_X + 40)) $((D_Y + 29)) click 1
    sleep 0.3
    xdotool mousemove $((D_X + $1)) $((D_Y + $2)) click 1
    sleep 0.3
    xdotool mousemove $((D_X + 272)) $((D_Y + 372)) click 1
    for i in $(seq 1 100); do
        [ -z "$(dialogs)" ] && return 0
        sleep 0.1
    done
    fail "Options' OK left it open"
}
# the Crateful page's radios: Seven, Nine, None
options 189 103
expect_button 0 "Options, None"
options 189 75
expect_button 1 "Options, Nine"
mainwindow_end TERM
[ "$END_STATUS" = 0 ] || fail "exit status $END_STATUS"
python3 "$here/../program/preferences.py" "$SONAVIX_HOME" |
    python3 -c 'import json, sys; sys.exit(json.load(sys.stdin)["38"] != 9)' ||
    fail "field 38 is not 9"

exit $FAILED
