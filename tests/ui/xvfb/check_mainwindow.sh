#!/usr/bin/env bash
# SonavixMixer on a real X screen, with a flat-colour skin chosen by SONAVIX_SKIN and a small
# library made by "vxlib scan": the frame, the title, the co-brand picture, the pane frames,
# the button band and the divider grip at their places, and the state file's pane
# rectangles as the layout's formulas give them; a click on "All" in the artist list lists every
# song, and a drag on the status pane moves the window.
#   check_mainwindow.sh VXUI      (SonavixMixer and vxlib stand next to vxui)
set -u
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "$(dirname "$1")" && pwd)
. "$here/xvfb.sh"
. "$here/mainwindow.sh"
xvfb_start
FAILED=0
fail() { echo "FAIL: $*" >&2; FAILED=1; }

mainwindow_home cornerRadius=8
skin="$SONAVIX_HOME/skins/flat"
colour() { element_colour "$skin" "$1"; }
size_of() { awk -v n="$1" '$1 == n { print $2, $3 }' "$skin/elements.txt"; }

# a few short songs: silent WAV files
cache="$XVFB_WORK/test.vxlib"
mainwindow_library "$bin" "$cache" Alpha Beta Gamma

state="$XVFB_WORK/state"
mainwindow_start "$bin" "$cache" "$state"
mainwindow_state "$state"
[ -s "$state" ] || { fail "no state file"; cat "$XVFB_WORK/err" >&2; exit 1; }
line() { grep -m1 "^$* " "$state"; }

read -r _ X Y W H <<<"$(line window)"
read -r _ BB <<<"$(line browse)"
[ "$(line skin)" = "skin flat" ] || fail "skin: $(line skin)"
M=12
I=$((W - 2 * M))
read -r cw ch <<<"$(size_of cobrand)"
expect_rect() {
    local got
    got=$(line pane "$1")
    [ "$got" = "pane $1 $2" ] || fail "pane $1: '$got', expected 'pane $1 $2'"
}
expect_rect genre "1 $M 42 $((M + I / 3)) $BB"
expect_rect artist "1 $((M + I / 3)) 42 $((M + 2 * I / 3)) $BB"
expect_rect album "1 $((M + 2 * I / 3)) 42 $((W - M)) $BB"
expect_rect song "1 $M $((BB + 45)) $((W - M)) $((H - 17 - M))"
expect_rect tree "0 $M 42 $((M + I / 4)) $((H - 17 - M - I / 4))"
expect_rect status "1 $M $((H - 17 - M)) $((W - 2 * M - cw - 20)) $((H - M))"
grep -q '^count genre [1-9]' "$state" || fail "genre count: $(line count genre)"
grep -q '^caption genre Genres$' "$state" || fail "genre caption"

# the frame, the title and the co-brand picture
expect_pixel $((X + 4)) $((Y + 4)) "$(colour topleft)" "topleft"
expect_pixel $((X + W / 2)) "$Y" "$(colour top)" "top edge"
expect_pixel $((X + W - 7)) $((Y + H - 7)) "$(colour bottomright)" "bottomright grip"
expect_pixel $((X + M - 6 + 60)) $((Y + M - 6 + 10)) "$(colour title)" "title"
expect_pixel $((X + W - M - cw - 20 + cw / 2)) $((Y + H - ch - 6 + ch / 2)) "$(colour cobrand)" "cobrand"
# the pane frames: the top edge of the genre pane and the left edge of the song pane
read -r _ _ _ l t r b <<<"$(line pane genre)"
expect_pixel $((X + (l + r) / 2)) $((Y + t)) "$(colour top2)" "genre pane top2"
read -r _ _ _ l t r b <<<"$(line pane song)"
expect_pixel $((X + l)) $((Y + (t + b) / 2)) "$(colour left2)" "song pane left2"
# the button band's left end and the divider grips at both edges (the tree is hidden)
read -r _ _ _ l t r b <<<"$(line pane mixinfo)"
expect_pixel $((X + l + 2)) $((Y + t + 2)) "$(colour w)" "band w"
read -r dw dh <<<"$(size_of div_e)"
expect_pixel $((X + W - 1 - dw / 2 - 1)) $((Y + BB)) "$(colour div_e)" "divider grip at the right"
read -r dw dh <<<"$(size_of div_w)"
expect_pixel $((X + dw / 2)) $((Y + BB)) "$(colour div_w)" "divider grip at the left"

# a click on the artist list's first row ("All") lists every song
read -r _ _ _ _ _ ay ah _ <<<"$(line row artist 0)"
read -r _ _ _ l t r b <<<"$(line pane artist)"
if [ -n "${ay:-}" ]; then
    xdotool mousemove $((X + l + 20)) $((Y + ay + ah / 2))
    xdotool click 1
    sleep 0.5
    mainwindow_state "$state"
    grep -q '^count song 3$' "$state" || fail "after a click on all artists: $(line count song)"
else
    fail "no artist row on screen"
fi

# a press on the status pane moves the window
read -r _ _ _ l t r b <<<"$(line pane status)"
xdotool mousemove $((X + l + 40)) $((Y + (t + b) / 2))
xdotool mousedown 1
for step in 1 2 3 4 5; do
    xdotool mousemove $((X + l + 40 + 6 * step)) $((Y + (t + b) / 2 - 4 * step))
    sleep 0.05
done
xdotool mouseup 1
sleep 0.3
mainwindow_state "$state"
[ "$(line window)" = "window $((X + 30)) $((Y - 20)) $W $H" ] ||
    fail "after a drag on the status pane: '$(line window)', expected X+30, Y-20"

exit $FAILED
