#!/usr/bin/env bash
# The progress, message and about dialogs on a real X screen with a flat-colour skin: the
# rounded outline and the dialog corners ("topright_nomin" and "bottomright_nores"; a progress
# run shows "topright"), the buttons drawn from "longbutton" (whole, and in three slices when
# the skin's button width is narrower than the picture), the text box of a long message in
# the list colour, and the results of clicks, Alt+Y, Alt+N, Esc and the close box.
#   check_dialogs.sh VXUI
set -u
here=$(cd "$(dirname "$0")" && pwd)
vxui=$1
. "$here/xvfb.sh"
xvfb_start
FAILED=0
fail() { echo "FAIL: $*" >&2; FAILED=1; }

skin="$XVFB_WORK/skin"
python3 "$here/make_flat_skin.py" "$skin" cornerRadius=8 listColour=#3366cc
slim="$XVFB_WORK/slim"
python3 "$here/make_flat_skin.py" "$slim" cornerRadius=8 buttonWidth=61
colour() { element_colour "$skin" "$1"; }
host="#d0d8e0" # the host window's background shows where a dialog's corner is cut
M=12
bw=81 # the longbutton picture's width
bh=23

# Starts vxui show with the arguments and reads the dialog's place into X Y W H (R, B: the
# last column and row).
open_dialog() {
    program_start "$vxui" show "$@"
    wait_line '^shown ' || { fail "no dialog for: $*"; return 1; }
    read -r _ X Y W H <<<"$(line_of shown)"
    R=$((X + W - 1))
    B=$((Y + H - 1))
    top=$((H - M - bh)) # the bottom row of buttons
    sleep 0.3
}

# Waits for the result line and the program's end; compares the result line.
expect_result() {
    wait_line '^result ' || FAILED=1
    local got
    got=$(line_of result)
    [ "$got" = "$1" ] || fail "$2: '$got', expected '$1'"
    wait "$PROGRAM_PID"
    PROGRAM_PID=
}

# Gives the dialog of that title the keyboard.
focus_dialog() {
    local id
    id=$(xdotool search --name "^$1\$" | tail -n 1)
    [ -n "$id" ] && xdotool windowfocus --sync "$id" 2>/dev/null
    sleep 0.2
}

# Button 24 of three, 25 and 26: left edges, in the bottom row.
button_left() { echo $(((W / 2 * 2 - 3 * bw + 2 * $1 * bw) / 2)); }

# ---- the message dialog: outline, corners, buttons; a click on the first button ----
open_dialog message --skin "$skin" --lines "Save all changes to playlists?|Second line" \
    --buttons "Yes|No|Cancel" || exit 1
expect_pixel "$X" "$Y" "$host" "message: rounded top-left corner"
expect_pixel "$R" "$B" "$host" "message: rounded bottom-right corner"
expect_pixel $((R - 30)) $((Y + 2)) "$(colour topright_nomin)" "message: topright_nomin"
expect_pixel $((R - 4)) $((B - 4)) "$(colour bottomright_nores)" "message: bottomright_nores"
expect_pixel $((X + 4)) $((Y + 4)) "$(colour topleft)" "message: topleft"
for i in 0 1 2; do
    left=$(button_left $i)
    expect_pixel $((X + left + 3)) $((Y + top + 3)) "$(colour longbutton)" "message: button $((24 + i))"
done
xdotool mousemove $((X + $(button_left 0) + bw / 2)) $((Y + top + bh / 2))
xdotool click 1
expect_result "result 1 flag 0 choice 0" "first button"

# ---- keys and the close box ----
for case in "alt+y:1" "alt+n:-1" "Escape:0"; do
    open_dialog message --skin "$skin" --lines "Question?" --buttons "Yes|No" || continue
    focus_dialog Message
    xdotool key "${case%%:*}"
    expect_result "result ${case#*:} flag 0 choice 0" "key ${case%%:*}"
done
open_dialog message --skin "$skin" --lines "Question?" --buttons "Yes|No|Cancel" \
    --check "Don't show this dialog again." --flag 1
xdotool mousemove $((X + W - 13)) $((Y + 8))
xdotool click 1
expect_result "result 0 flag 1 choice 0" "close box"

# ---- buttons in three slices: the picture is wider than the skin's button width ----
open_dialog message --skin "$slim" --lines "Question?" --buttons "Yes|No"
left=$((W / 2 - bw))
expect_pixel $((X + left + 3)) $((Y + top + 3)) "$(element_colour "$slim" longbutton)" "sliced button, left"
expect_pixel $((X + left + bw - 3)) $((Y + top + 3)) "$(element_colour "$slim" longbutton)" "sliced button, right"
focus_dialog Message
xdotool key alt+n
expect_result "result -1 flag 0 choice 0" "sliced buttons, Alt+N"

# ---- a long message: the text box in the list colour; one button ----
open_dialog text --skin "$skin" --heading "The following files failed:" --text "a.mp3" --buttons "OK"
[ "$W" -ge 400 ] || fail "text: $W wide, expected at least 400"
expect_pixel $((X + M + 40)) $((Y + H - M - 60)) "#3366cc" "text: the text box"
expect_pixel $((X + W / 2 - bw / 2 + 3)) $((Y + top + 3)) "$(colour longbutton)" "text: one centred button"
focus_dialog Message
xdotool key Escape
expect_result "result 0 flag 0 choice 0" "text: Esc"

# ---- a progress run: "topright" with the minimise box; the close box only asks to stop ----
open_dialog progress --skin "$skin" --lines "Working|" --kind 1 --total 100 --steps 200 --step-ms 50
expect_pixel $((R - 30)) $((Y + 2)) "$(colour topright)" "progress: topright"
grep -q '^line 0 ' "$XVFB_WORK/out" || fail "progress: no lines"
xdotool mousemove $((X + W - 13)) $((Y + 8))
xdotool click 1
wait_line '^stop hook$' || FAILED=1
wait_line '^worker stopped at ' || FAILED=1
expect_result "result 7 flag 1 choice 0" "progress: close box"

# ---- the about box: Esc and OK ----
open_dialog about --skin "$skin"
expect_pixel $((R - 30)) $((Y + 2)) "$(colour topright_nomin)" "about: topright_nomin"
focus_dialog About
xdotool key Escape
expect_result "result 2 flag 0 choice 0" "about: Esc"
open_dialog about --skin "$skin"
xdotool mousemove $((X + W / 2)) $((Y + H - M - bh / 2))
xdotool click 1
expect_result "result 1 flag 0 choice 0" "about: OK"

[ $FAILED -eq 0 ] && echo "dialog checks passed"
exit $FAILED
