#!/usr/bin/env bash
# The main window remembers itself: its View choices, its place and size, the divider and the
# search panel's place are written to the preferences when the program closes (by SIGINT, the
# close box's path, and by SIGTERM) and the next start shows them again; a place that no
# screen shows any more centres the window.
#   check_window_memory.sh VXUI      (SonavixMixer and vxlib stand next to vxui)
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
refresh() { mainwindow_refresh "$state"; }
line() { grep -m1 "^$* " "$state"; }
view() { mainwindow_menu_item "$state" 6 "$1" || fail "no View item $1"; }
# the preferences file's fields as JSON, and one of them
fields() { FIELDS=$(python3 "$here/../program/preferences.py" "$SONAVIX_HOME") || fail "unreadable preferences"; }
field() { python3 -c 'import json, sys; print(json.dumps(json.loads(sys.argv[1])[sys.argv[2]]))' "$FIELDS" "$1"; }
# the search panel: opened from the Search menu, its window id and place
search_panel() { xdotool search --onlyvisible --name '^Search$' 2>/dev/null | tail -n 1; }
open_search_panel() {
    mainwindow_menu_item "$state" 8 32781 || fail "no Search item"
    local i
    for i in $(seq 1 50); do
        PANEL=$(search_panel)
        [ -n "$PANEL" ] && break
        sleep 0.1
    done
    [ -n "$PANEL" ] || { fail "the search panel did not open"; return 1; }
    sleep 0.3
}
panel_place() {
    eval "$(xdotool getwindowgeometry --shell "$PANEL" | grep -E '^(X|Y|WIDTH|HEIGHT)=' | sed 's/^/P_/')"
    echo "$P_X $P_Y $P_WIDTH $P_HEIGHT"
}
# shown PANE...: the panes the state lines show, as "name:0|1" words
shown() { local p; for p in genre album tree picture; do echo -n "$p:$(line pane "$p" | cut -d' ' -f3) "; done; }
# a free spot to drag the window by: the middle of the status pane
free_spot() { read -r _ _ _ FL FT FR FB <<<"$(line pane status)"; FX=$((FL + 40)); FY=$(((FT + FB) / 2)); }

# ---- first run: every remembered thing changed, then the close box's path (SIGINT) ----
mainwindow_start "$bin" "$cache" "$state"
refresh
view 32797 # the source tree shown
view 32859 # the genre list hidden
view 32860 # the album list hidden
view 32858 # the song picture hidden
[ "$(shown)" = "genre:0 album:0 tree:1 picture:0 " ] || fail "the View choices: $(shown)"
read -r _ X Y W H <<<"$(line window)"
free_spot
mainwindow_drag "$state" $((X + FX)) $((Y + FY)) $((100 - X)) $((60 - Y))
read -r _ X Y W H <<<"$(line window)"
[ "$X $Y" = "100 60" ] || fail "the window did not move: $(line window)"
mainwindow_drag "$state" $((X + W - 3)) $((Y + H - 3)) 40 30
read -r _ X Y W H <<<"$(line window)"
read -r _ BB <<<"$(line browse)"
mainwindow_drag "$state" $((X + W - 5)) $((Y + BB)) 0 45
read -r _ BB2 <<<"$(line browse)"
[ "$BB2" -gt "$BB" ] || fail "the divider did not move: $BB -> $BB2"
BB=$BB2
open_search_panel
xdotool windowmove "$PANEL" $((X + 60)) $((Y + 200))
sleep 0.5
read -r PX PY PW PH <<<"$(panel_place)"
first_window="$X $Y $W $H"
mainwindow_end INT
[ "$END_STATUS" = 0 ] || fail "SIGINT: exit status $END_STATUS"
fields
for n in 20 21 28; do [ "$(field $n)" = false ] || fail "SIGINT: field $n is $(field $n)"; done
[ "$(field 32)" = true ] || fail "SIGINT: field 32 is $(field 32)"
[ "$(field 53)" = "[$X, $Y, $W, $H]" ] || fail "SIGINT: field 53 $(field 53), window $first_window"
[ "$(field 54)" = "$BB" ] || fail "SIGINT: field 54 $(field 54), divider $BB"
[ "$(field 55)" = "[$((PX - X)), $((PY - Y)), $PW, $PH]" ] ||
    fail "SIGINT: field 55 $(field 55), panel $PX $PY $PW $PH over $X $Y"

# ---- second run: shown as left; changed again, then SIGTERM ----
mainwindow_start "$bin" "$cache" "$state"
refresh
[ "$(line window)" = "window $first_window" ] || fail "second start: $(line window), not $first_window"
[ "$(line browse)" = "browse $BB" ] || fail "second start: $(line browse), not $BB"
[ "$(shown)" = "genre:0 album:0 tree:1 picture:0 " ] || fail "second start: $(shown)"
open_search_panel
[ "$(panel_place)" = "$PX $PY $PW $PH" ] || fail "second start: the panel at $(panel_place), not $PX $PY $PW $PH"
xdotool key --window "$PANEL" Escape
view 32859 # the genre list shown
view 32858 # the song picture shown
free_spot
mainwindow_drag "$state" $((X + FX)) $((Y + FY)) 120 40
read -r _ X Y W H <<<"$(line window)"
[ "$X $Y" = "220 100" ] || fail "the window did not move again: $(line window)"
read -r _ BB <<<"$(line browse)"
mainwindow_drag "$state" $((X + W - 5)) $((Y + BB)) 0 -70
read -r _ BB <<<"$(line browse)"
second_window="$X $Y $W $H"
mainwindow_end TERM
[ "$END_STATUS" = 0 ] || fail "SIGTERM: exit status $END_STATUS"
fields
[ "$(field 20) $(field 21) $(field 28) $(field 32)" = "true false true true" ] ||
    fail "SIGTERM: fields 20 21 28 32: $(field 20) $(field 21) $(field 28) $(field 32)"
[ "$(field 53)" = "[$X, $Y, $W, $H]" ] || fail "SIGTERM: field 53 $(field 53), window $second_window"
[ "$(field 54)" = "$BB" ] || fail "SIGTERM: field 54 $(field 54), divider $BB"

# ---- third run: as SIGTERM left it ----
mainwindow_start "$bin" "$cache" "$state"
refresh
[ "$(line window)" = "window $second_window" ] || fail "third start: $(line window), not $second_window"
[ "$(line browse)" = "browse $BB" ] || fail "third start: $(line browse), not $BB"
[ "$(shown)" = "genre:1 album:0 tree:1 picture:1 " ] || fail "third start: $(shown)"
mainwindow_end INT

# ---- a place off every screen: the window comes up centred, at its stored size ----
python3 - "$here/../program" "$SONAVIX_HOME" <<'PY'
import struct, sys
sys.path.insert(0, sys.argv[1])
from preferences import preference_fields, preferences_file
offsets = {}
preference_fields(sys.argv[2], offsets)
with open(preferences_file(sys.argv[2]), "r+b") as f:
    f.seek(offsets[53])
    f.write(struct.pack(">ii", 5000, -3000))
PY
mainwindow_start "$bin" "$cache" "$state"
refresh
[ "$(line window)" = "window $(((1024 - W) / 2)) $(((768 - H) / 2)) $W $H" ] ||
    fail "off every screen: $(line window), stored size $W x $H"
mainwindow_end INT

exit $FAILED
