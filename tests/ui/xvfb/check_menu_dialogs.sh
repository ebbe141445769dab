#!/usr/bin/env bash
# Dialogs opened with the mouse from the menu bar take the mouse: right after a first run on a
# fresh data folder (the music folder typed into the folder chooser, the questions answered),
# Options and About are opened twenty times each by clicking the menu button and then the
# item, and each time a click acts in the dialog: Options' "Minutes" choice of the Mix page
# (its pixels change), then its Cancel button, and About's OK, each closing its dialog.
#   check_menu_dialogs.sh VXUI      (SonavixMixer and vxlib stand next to vxui)
set -u
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "$(dirname "$1")" && pwd)
. "$here/xvfb.sh"
. "$here/mainwindow.sh"
xvfb_start
FAILED=0
fail() { echo "FAIL: $*" >&2; FAILED=1; }
rounds=20

mainwindow_home
# the songs only: the first run scans them itself
mainwindow_library "$bin" "$XVFB_WORK/unused.vxlib" Alpha Beta
state="$XVFB_WORK/state"
SONAVIX_SKIN=flat SONAVIX_UI_STATE="$state" program_start "$bin/SonavixMixer" -noauto

refresh() {
    mainwindow_state "$state" && return 0
    fail "no state file"
    cat "$XVFB_WORK/err" >&2
    exit 1
}
line() { grep -m1 "^$* " "$state"; }
main_title='^Quorvane Sonavix Mixer$'
# the visible windows other than the main window, newest last (a window without a title too)
others() { xdotool search --onlyvisible --class . 2>/dev/null | grep -vxF "$(xdotool search --name "$main_title" | head -n 1)"; }
# wait_for COMMAND...: polls the command, at most 10 s
wait_for() {
    local i
    for i in $(seq 1 100); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
window_named() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
no_other_window() { [ -z "$(others)" ]; }
some_other_window() { [ -n "$(others)" ]; }

# ---- the first run: the folder chooser, then every question answered with its default ----
wait_for window_named '^Select the folder' || { fail "no folder chooser"; cat "$XVFB_WORK/err" >&2; exit 1; }
chooser=$(xdotool search --onlyvisible --name '^Select the folder' | tail -n 1)
xdotool windowfocus --sync "$chooser" 2>/dev/null
xdotool type "$XVFB_WORK/music"
xdotool key Return
for i in $(seq 1 100); do
    if w=$(others | tail -n 1) && [ -n "$w" ]; then
        xdotool windowfocus --sync "$w" 2>/dev/null
        xdotool key Return
        sleep 0.2
        continue
    fi
    refresh
    grep -q '^status Songs: 2 ' "$state" && break
    sleep 0.1
done
grep -q '^status Songs: 2 ' "$state" || fail "the first run did not add the songs: $(line status)"

refresh
read -r _ X Y W H <<<"$(line window)"

# open_item BUTTON ID: a click on the menu button, then on the item of that id
open_item() {
    local L T R B IX IY IW IH
    read -r _ _ _ _ _ L T R B <<<"$(line button "$1")"
    xdotool mousemove $((X + (L + R) / 2)) $((Y + (T + B) / 2)) click 1
    local i
    for i in $(seq 1 50); do
        refresh
        grep -q "^menu 1 $2 " "$state" && break
        sleep 0.1
    done
    grep -q "^menu 1 $2 " "$state" || { fail "button $1 showed no item $2"; xdotool key Escape; return 1; }
    read -r _ _ _ _ _ IX IY IW IH _ <<<"$(grep -m1 "^menu 1 $2 " "$state")"
    xdotool mousemove $((IX + IW / 2)) $((IY + IH / 2)) click 1
}

# DX DY DW DH: the place of the newest window over the main window
dialog_place() {
    local id
    id=$(others | tail -n 1)
    [ -n "$id" ] || return 1
    eval "$(xdotool getwindowgeometry --shell "$id" | grep -E '^(X|Y|WIDTH|HEIGHT)=[0-9]+$' |
        sed 's/^/G_/')"
    DX=$G_X DY=$G_Y DW=$G_WIDTH DH=$G_HEIGHT
}

# closes whatever stayed open, by key, so that the next round starts clean
clean_up() {
    local w
    for w in $(others); do
        xdotool windowfocus --sync "$w" 2>/dev/null
        xdotool key Escape
    done
    wait_for no_other_window || { fail "a window stayed open"; exit 1; }
}

# a small piece of the screen, as text, to see whether a click changed it
patch() { import -window root -crop "15x15+$(($1 - 7))+$(($2 - 7))" -depth 8 txt:- 2>/dev/null | md5sum; }
# wait_change X Y BEFORE: until the piece around the point differs from BEFORE, at most 5 s
wait_change() {
    local i
    for i in $(seq 1 50); do
        [ "$(patch "$1" "$2")" != "$3" ] && return 0
        sleep 0.1
    done
    return 1
}

M=12 # the skin's margin
bh=23 # the height of a dialog button
for round in $(seq 1 "$rounds"); do
    # ---- Options, on its Mix page: a click on "Minutes" selects it; Cancel closes ----
    if open_item 5 32771 && wait_for some_other_window && dialog_place; then
        [ "$DW $DH" = "626 400" ] || fail "round $round: Options is $DW x $DH"
        rx=$((DX + 291)) ry=$((DY + 78))
        before=$(patch "$rx" "$ry")
        xdotool mousemove "$rx" "$ry" click 1
        wait_change "$rx" "$ry" "$before" || fail "round $round: the click on Options' Minutes changed nothing"
        xdotool mousemove $((DX + 353)) $((DY + DH - M - bh / 2)) click 1
        wait_for no_other_window || fail "round $round: Options' Cancel clicked left it open"
    else
        fail "round $round: Options did not open"
    fi
    clean_up
    # ---- About: its OK button clicked closes it ----
    if open_item 10 111 && wait_for window_named '^About$' && dialog_place; then
        xdotool mousemove $((DX + DW / 2)) $((DY + DH - M - bh / 2)) click 1
        wait_for no_other_window || fail "round $round: About's OK clicked left it open"
    else
        fail "round $round: About did not open"
    fi
    clean_up
    [ $FAILED -eq 0 ] || break
done

# the program's closing is not what is checked here
kill -KILL "$PROGRAM_PID" 2>/dev/null
wait "$PROGRAM_PID" 2>/dev/null
PROGRAM_PID=
[ $FAILED -eq 0 ] && echo "menu dialog checks passed"
exit $FAILED
