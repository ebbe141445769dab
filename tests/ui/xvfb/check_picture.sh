#!/usr/bin/env bash
# The song picture pane follows the selection on a real X screen: with the filters/playlists
# tree shown and nothing listed the pane holds no picture of the music folder; the songs of
# one album listed with none selected, and then a click on one of them, bring the pixels of
# folder.jpg of their folder into the pane.
#   check_picture.sh VXUI      (SonavixMixer and vxlib stand next to vxui)
set -u
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "$(dirname "$1")" && pwd)
. "$here/xvfb.sh"
. "$here/mainwindow.sh"
xvfb_start
FAILED=0
fail() { echo "FAIL: $*" >&2; FAILED=1; }

mainwindow_home

cache="$XVFB_WORK/test.vxlib"
mainwindow_library "$bin" "$cache" Alpha Beta
convert -size 60x60 xc:'#ff00ff' "$XVFB_WORK/music/folder.jpg" || xvfb_skip "no convert"
state="$XVFB_WORK/state"
mainwindow_start "$bin" "$cache" "$state"

refresh() {
    mainwindow_state "$state" && return 0
    fail "no state file"
    cat "$XVFB_WORK/err" >&2
    exit 1
}
line() { grep -m1 "^$* " "$state"; }
until_state() {
    local i
    for i in $(seq 1 25); do
        refresh
        grep -qE "$1" "$state" && return 0
        sleep 0.2
    done
    return 1
}
# magenta COLOUR: whether the "#rrggbb" colour is the picture's magenta, give or take what
# the JPEG coding changed
magenta() {
    local c=${1#\#}
    [ ${#c} = 6 ] && [ $((16#${c:0:2})) -ge 224 ] && [ $((16#${c:2:2})) -le 32 ] &&
        [ $((16#${c:4:2})) -ge 224 ]
}
# until_magenta: waits (at most 5 s) until the middle of the picture pane shows magenta; the
# colour last seen in $got
until_magenta() {
    local i
    got=none
    for i in $(seq 1 25); do
        got=$(pixel "$cx" "$cy")
        magenta "$got" && return 0
        sleep 0.2
    done
    return 1
}

refresh
read -r _ X Y W H <<<"$(line window)"
wid=$(xdotool search --name '^Quorvane Sonavix Mixer$' | head -n 1)
xdotool windowfocus "$wid" 2>/dev/null

# the tree (and with it the picture pane) shown by the View menu's first entry
read -r _ _ _ _ _ VL VT VR VB <<<"$(line button 6)"
xdotool mousemove $((X + (VL + VR) / 2)) $((Y + (VT + VB) / 2))
xdotool click 1
until_state '^menu 1 32797 ' || { fail "no View menu"; exit 1; }
read -r _ _ _ _ _ IX IY IW IH _ <<<"$(grep -m1 '^menu 1 32797 ' "$state")"
xdotool mousemove $((IX + IW / 2)) $((IY + IH / 2))
sleep 0.2
xdotool click 1
until_state '^pane picture 1 ' || { fail "the picture pane is not shown: $(line pane picture)"; exit 1; }
sleep 0.5
refresh
read -r _ X Y W H <<<"$(line window)"
read -r _ _ _ PL PT PR PB <<<"$(line pane picture)"
cx=$((X + (PL + PR) / 2))
cy=$((Y + (PT + PB) / 2))
if grep -q '^count song 0$' "$state"; then
    before=$(pixel "$cx" "$cy")
    magenta "$before" && fail "the picture shows before any song is listed ($before)"
fi

# a click on the artist list's "All" lists the songs, a click on the first song selects it
read -r _ _ _ _ _ AY AH _ <<<"$(line row artist 0)"
read -r _ _ _ AL _ _ _ <<<"$(line pane artist)"
xdotool mousemove $((X + AL + 20)) $((Y + AY + AH / 2))
xdotool click 1
until_state '^count song 2$' || fail "no songs listed: $(line count song)"
# listed with none selected: the songs of one album show that album's picture
grep -q '^row song [0-9]* 1 ' "$state" && fail "a song is selected before any click on one"
until_magenta || fail "with the album's songs listed and none selected the pane shows $got"
read -r _ _ _ _ _ RY RH _ <<<"$(line row song 0)"
read -r _ _ _ SL _ SR _ <<<"$(line pane song)"
xdotool mousemove $((X + (SL + SR) / 2)) $((Y + RY + RH / 2))
sleep 0.2
xdotool click 1
until_state '^row song 0 1 ' || fail "the click selected no song"
until_magenta || fail "the picture pane shows $got at ($cx, $cy), not folder.jpg's magenta"

exit $FAILED
