#!/usr/bin/env bash
# The main window's commands on a real X screen, with a flat-colour skin and a small library:
# Alt+F drops the File menu down at the File button's lower-left corner and Escape closes it;
# "Show Filters/Playlists" widens the window to the left, its right edge staying put; the close
# box, its questions answered, ends the program with status 0.
#   check_commands.sh VXUI      (SonavixMixer and vxlib stand next to vxui)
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
state="$XVFB_WORK/state"
mainwindow_start "$bin" "$cache" "$state"

refresh() {
    mainwindow_state "$state" && return 0
    fail "no state file"
    cat "$XVFB_WORK/err" >&2
    exit 1
}
line() { grep -m1 "^$* " "$state"; }
# until_state PATTERN [absent]: fresh state lines until one matches the pattern (or, with
# "absent", until none does), at most 5 s; false when that never came
until_state() {
    local i
    for i in $(seq 1 25); do
        refresh
        if [ "${2:-}" = absent ]; then
            grep -qE "$1" "$state" || return 0
        else
            grep -qE "$1" "$state" && return 0
        fi
        sleep 0.2
    done
    return 1
}

refresh
read -r _ X Y W H <<<"$(line window)"
# the keyboard goes to the window: no window manager here, so it is given focus directly and
# the pointer rests over it
wid=$(xdotool search --name '^Quorvane Sonavix Mixer$' | head -n 1)
xdotool windowfocus "$wid" 2>/dev/null
read -r _ _ _ l t _ b <<<"$(line pane status)"
xdotool mousemove $((X + l + 40)) $((Y + (t + b) / 2))
sleep 0.2

# Alt+F: the File menu (button 5) under the File button, its left edge at the button's
read -r _ _ _ _ _ FL _ _ FB <<<"$(line button 5)"
xdotool key alt+f
if until_state '^menu 1 32769 '; then
    read -r _ _ _ _ _ MX MY _ _ <<<"$(grep -m1 '^menu 1 ' "$state")"
    # the first item lies inside the menu's frame, a few pixels in from its corner
    [ $((MX - X - FL)) -ge 0 ] && [ $((MX - X - FL)) -le 6 ] &&
        [ $((MY - Y - FB)) -ge 0 ] && [ $((MY - Y - FB)) -le 6 ] ||
        fail "File menu's first item at $MX $MY, File button at $((X + FL)) $((Y + FB))"
    grep -q '^menu 1 32769 0 0 .* &Open Playlist\.\.\.$' "$state" ||
        fail "no Open Playlist entry: $(grep '^menu ' "$state" | tr '\n' ';')"
    xdotool key Escape
    until_state '^menu ' absent || fail "Escape left the menu open: $(grep -c '^menu ' "$state") lines"
else
    fail "Alt+F opened no File menu: $(grep '^menu ' "$state" | tr '\n' ';')"
    xdotool key Escape
fi

# the View menu's "Show Filters/Playlists" (its first entry), chosen with the pointer
read -r _ _ _ _ _ VL VT VR VB <<<"$(line button 6)"
xdotool mousemove $((X + (VL + VR) / 2)) $((Y + (VT + VB) / 2))
xdotool click 1
if until_state '^menu 1 32797 '; then
    read -r _ _ _ _ _ IX IY IW IH _ <<<"$(grep -m1 '^menu 1 32797 ' "$state")"
    xdotool mousemove $((IX + IW / 2)) $((IY + IH / 2))
    sleep 0.2
    xdotool click 1
    # until the window line changes, at most 5 s
    for i in $(seq 1 25); do
        refresh
        [ "$(line window)" = "window $X $Y $W $H" ] || break
        sleep 0.2
    done
    if ! [ "$(line window)" = "window $X $Y $W $H" ]; then
        read -r _ X2 Y2 W2 H2 <<<"$(line window)"
        [ "$X2" -lt "$X" ] && [ "$W2" -gt "$W" ] && [ $((X2 + W2)) = $((X + W)) ] &&
            [ "$Y2 $H2" = "$Y $H" ] ||
            fail "the tree shown: '$(line window)', before 'window $X $Y $W $H'"
        grep -q '^caption tree ' "$state" || fail "the tree shown but no tree caption"
        X=$X2
        W=$W2
    else
        fail "the tree shown: the window stayed '$(line window)'"
    fi
else
    fail "the View button opened no View menu: $(grep '^menu ' "$state" | tr '\n' ';')"
    xdotool key Escape
fi
until_state '^menu ' absent || fail "the View menu stayed open"

# the close box (at the default metrics: x from w - 20 to w - 13, y from 5 to 12); a question
# that comes up is answered with its default button
xdotool mousemove $((X + W - 16)) $((Y + 8))
xdotool click 1
for attempt in 1 2 3; do
    for i in $(seq 1 30); do
        kill -0 "$PROGRAM_PID" 2>/dev/null || break 2
        sleep 0.1
    done
    xdotool key Return
done
status=none
for i in $(seq 1 50); do
    if ! kill -0 "$PROGRAM_PID" 2>/dev/null; then
        wait "$PROGRAM_PID"
        status=$?
        PROGRAM_PID=""
        break
    fi
    sleep 0.1
done
[ "$status" = 0 ] || { fail "the close box ended the program with status $status"; cat "$XVFB_WORK/err" >&2; }

exit $FAILED
