#!/usr/bin/env bash
# SonavixMixer's own move and size loop on a real X screen, with a flat-colour skin and a small
# library: a drag on a free spot moves the window and snaps it to the screen's left edge from
# 11 pixels away but not from 12; a drag on the sizing corner stops at the minimum size; the
# divider stops at its limits; the close box, its questions answered, ends the program with
# status 0.
#   check_mainwindow_moves.sh VXUI      (SonavixMixer and vxlib stand next to vxui)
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
# drag FROMX FROMY DX DY: the left button held over five pointer steps
drag() {
    xdotool mousemove "$1" "$2"
    xdotool mousedown 1
    for step in 1 2 3 4 5; do
        xdotool mousemove $(($1 + $3 * step / 5)) $(($2 + $4 * step / 5))
        sleep 0.05
    done
    xdotool mouseup 1
    sleep 0.3
    refresh
}

refresh
read -r _ X Y W H <<<"$(line window)"
M=12

# a free spot: the middle of the status pane
read -r _ _ _ l t r b <<<"$(line pane status)"
drag $((X + l + 40)) $((Y + (t + b) / 2)) $((11 - X)) 0
[ "$(line window)" = "window 0 $Y $W $H" ] || fail "11 pixels from the left: '$(line window)'"
drag $((l + 40)) $((Y + (t + b) / 2)) 12 0
[ "$(line window)" = "window 12 $Y $W $H" ] || fail "12 pixels from the left: '$(line window)'"
X=12

# the sizing corner pulled far up and left stops at the minimum size
drag $((X + W - 3)) $((Y + H - 3)) -400 -500
read -r _ X2 Y2 W2 H2 <<<"$(line window)"
[ "$X2 $Y2" = "$X $Y" ] || fail "a corner drag moved the window: '$(line window)'"
[ "$H2" = 350 ] || fail "the height stopped at $H2, not 350"
[ "$W2" -lt "$W" ] && [ "$W2" -ge 300 ] || fail "the width stopped at $W2"
W=$W2
H=$H2

# the divider: dragged above the top it stops at its lower limit, below the bottom at its
# upper one
read -r _ BB <<<"$(line browse)"
drag $((X + 5)) $((Y + BB)) 0 $((2 - BB))
[ "$(line browse)" = "browse $((M + 20 + 30))" ] || fail "divider at the top: '$(line browse)'"
read -r _ BB <<<"$(line browse)"
drag $((X + W - 5)) $((Y + BB)) 0 $((H + 40 - BB))
[ "$(line browse)" = "browse $((H - M - 17 - 45 - 20))" ] ||
    fail "divider at the bottom: '$(line browse)', window $H high"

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
