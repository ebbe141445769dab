#!/usr/bin/env bash
# The skinned window on a real X screen, with a flat-colour skin: the rounded corner shows the
# root, the frame pictures lie where they belong, a picture button shows its hover, pressed
# and inactive pictures, sliding from an open menu button to the next opens that one's menu,
# dragging a free spot moves the window and the close box closes it.
#   check_frame.sh VXUI
set -u
here=$(cd "$(dirname "$0")" && pwd)
vxui=$1
. "$here/xvfb.sh"
xvfb_start
FAILED=0

skin="$XVFB_WORK/skin"
python3 "$here/make_flat_skin.py" "$skin" cornerRadius=8
colour() { element_colour "$skin" "$1"; }

program_start "$vxui" frame --skin "$skin" --disable 2
wait_line '^shown ' || exit 1
read -r _ X Y W H <<<"$(line_of shown)"
[ "$X $Y $W $H" = "100 100 600 480" ] || { echo "FAIL: shown $X $Y $W $H" >&2; FAILED=1; }
root="#000000"
R=$((X + W - 1))
B=$((Y + H - 1))

# the outline: corners cut, the frame's pictures where they belong
expect_pixel "$X" "$Y" "$root" "top-left corner"
expect_pixel "$R" "$B" "$root" "bottom-right corner"
expect_pixel $((X + 4)) $((Y + 4)) "$(colour topleft)" "topleft"
expect_pixel $((X + 300)) "$Y" "$(colour top)" "top edge"
expect_pixel "$X" $((Y + 240)) "$(colour left)" "left edge"
expect_pixel $((X + 300)) "$B" "$(colour bottom)" "bottom edge"
expect_pixel "$R" $((Y + 240)) "$(colour right)" "right edge"
expect_pixel $((X + 4)) $((B - 4)) "$(colour bottomleft)" "bottomleft"
expect_pixel $((R - 6)) $((B - 6)) "$(colour bottomright)" "bottomright"
expect_pixel $((R - 30)) $((Y + 2)) "$(colour topright)" "topright"

# a picture button in its states: normal, under the pointer, pressed, left; a disabled one
read -r _ _ l t r b <<<"$(line_of button 0)"
px=$((X + (l + r) / 2))
py=$((Y + (t + b) / 2))
expect_pixel "$px" "$py" "$(colour btn_play)" "play"
xdotool mousemove "$px" "$py"
expect_pixel "$px" "$py" "$(colour btn_play_over)" "play under the pointer"
xdotool mousedown 1
expect_pixel "$px" "$py" "$(colour btn_play_down)" "play pressed"
xdotool mouseup 1
wait_line '^activated 0$' || FAILED=1
expect_pixel "$px" "$py" "$(colour btn_play_over)" "play released"
# the click's command let the mouse go: the pointer leaving far off the window in one jump
# still takes the hover look away
xdotool mousemove 5 5
expect_pixel "$px" "$py" "$(colour btn_play)" "play after the pointer left"
read -r _ _ l t r b <<<"$(line_of button 2)"
expect_pixel $((X + (l + r) / 2)) $((Y + (t + b) / 2)) "$(colour btn_playlist_inact)" "disabled new mix"

# sliding from the open File menu to the View button opens View's menu
read -r _ _ l t r b <<<"$(line_of button 5)"
xdotool mousemove $((X + (l + r) / 2)) $((Y + (t + b) / 2))
xdotool mousedown 1
wait_line '^menu 5$' || FAILED=1
sleep 0.3
read -r _ _ l t r b <<<"$(line_of button 6)"
for step in 1 2 3; do
    xdotool mousemove $((X + (l + r) / 2)) $((Y + (t + b) / 2 + step - 2))
    sleep 0.1
done
wait_line '^menu 6$' || FAILED=1
xdotool mouseup 1
sleep 0.3
xdotool key Escape
sleep 0.5

# dragging a free spot moves the window
xdotool mousemove $((X + 300)) $((Y + 350))
xdotool mousedown 1
for step in 1 2 3 4 5; do
    xdotool mousemove $((X + 300 + 10 * step)) $((Y + 350 + 8 * step))
    sleep 0.05
done
xdotool mouseup 1
expect_pixel $((X + 50 + 4)) $((Y + 40 + 4)) "$(colour topleft)" "moved topleft"
expect_pixel $((X + 4)) $((Y + 4)) "$root" "where the window was"

# the close box: on its right edge, at the default metrics (w - 13)
xdotool mousemove $((X + 50 + W - 13)) $((Y + 40 + 8))
xdotool click 1
wait_line '^closed$' || FAILED=1
wait "$PROGRAM_PID"
status=$?
PROGRAM_PID=
[ $status -eq 0 ] || { echo "FAIL: vxui ended with $status" >&2; cat "$XVFB_WORK/err" >&2; FAILED=1; }

[ $FAILED -eq 0 ] && echo "frame checks passed"
exit $FAILED
