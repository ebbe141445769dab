# Shared by the main window's whole-window checks (source it after xvfb.sh): a small library
# of silent songs, SonavixMixer started over it with a state file, and fresh state lines.

# mainwindow_home [SETTING...]: SONAVIX_HOME in the work folder, holding the flat-colour skin
# "flat" (make_flat_skin.py with the settings given).
mainwindow_home() {
    export SONAVIX_HOME="$XVFB_WORK/home"
    mkdir -p "$SONAVIX_HOME/skins"
    python3 "$(dirname "${BASH_SOURCE[0]}")/make_flat_skin.py" "$SONAVIX_HOME/skins/flat" "$@"
}

# mainwindow_library BIN CACHE NAME...: one short silent WAV song per name, scanned by vxlib
# into the cache.
mainwindow_library() {
    local bin=$1 cache=$2 music="$XVFB_WORK/music"
    shift 2
    mkdir -p "$music"
    python3 - "$music" "$@" <<'PY'
import sys, wave
for i, name in enumerate(sys.argv[2:]):
    with wave.open("%s/%02d %s.wav" % (sys.argv[1], i + 1, name), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(8000)
        w.writeframes(b"\0\0" * 800)
PY
    "$bin/vxlib" scan "$music" "$cache" >/dev/null 2>&1 || fail "vxlib scan"
}

# mainwindow_start BIN CACHE STATE [ARG...]: SonavixMixer with the skin "flat" over the cache
# (and the arguments given), writing its state lines to STATE on SIGUSR1; returns once its
# window is there.
mainwindow_start() {
    SONAVIX_SKIN=flat SONAVIX_UI_STATE="$3" program_start "$1/SonavixMixer" -unattended -noauto "${@:4}" "$2"
    local i
    for i in $(seq 1 100); do
        xdotool search --name '^Quorvane Sonavix Mixer$' >/dev/null 2>&1 && break
        sleep 0.1
    done
    sleep 1
}

# mainwindow_state STATE: the program writes its state lines afresh; false when none came.
mainwindow_state() {
    rm -f "$1"
    kill -USR1 "$PROGRAM_PID"
    local i
    for i in $(seq 1 50); do
        [ -s "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

# mainwindow_refresh STATE: fresh state lines, or the check ends (with the program's errors).
mainwindow_refresh() {
    mainwindow_state "$1" && return 0
    echo "FAIL: no state file" >&2
    cat "$XVFB_WORK/err" >&2
    exit 1
}

# mainwindow_drag STATE FROMX FROMY DX DY: the left button held over five pointer steps, then
# fresh state lines.
mainwindow_drag() {
    xdotool mousemove "$2" "$3"
    xdotool mousedown 1
    local step
    for step in 1 2 3 4 5; do
        xdotool mousemove $(($2 + $4 * step / 5)) $(($3 + $5 * step / 5))
        sleep 0.05
    done
    xdotool mouseup 1
    sleep 0.3
    mainwindow_refresh "$1"
}

# mainwindow_menu_item STATE BUTTON ID: a click on the menu button, then on the item of that
# id; false when the menu showed no such item.
mainwindow_menu_item() {
    local X Y L T R B IX IY IW IH i
    read -r _ X Y _ _ <<<"$(grep -m1 '^window ' "$1")"
    read -r _ _ _ _ _ L T R B <<<"$(grep -m1 "^button $2 " "$1")"
    xdotool mousemove $((X + (L + R) / 2)) $((Y + (T + B) / 2)) click 1
    for i in $(seq 1 50); do
        mainwindow_refresh "$1"
        grep -q "^menu 1 $3 " "$1" && break
        sleep 0.1
    done
    grep -q "^menu 1 $3 " "$1" || { xdotool key Escape; return 1; }
    read -r _ _ _ _ _ IX IY IW IH _ <<<"$(grep -m1 "^menu 1 $3 " "$1")"
    xdotool mousemove $((IX + IW / 2)) $((IY + IH / 2)) click 1
    sleep 0.3
    mainwindow_refresh "$1"
}

# mainwindow_end SIGNAL: the program ended by the signal; its exit status goes to END_STATUS
# ("none" when it did not end within 60 s).
mainwindow_end() {
    END_STATUS=none
    kill "-$1" "$PROGRAM_PID"
    local i
    for i in $(seq 1 600); do
        if ! kill -0 "$PROGRAM_PID" 2>/dev/null; then
            wait "$PROGRAM_PID"
            END_STATUS=$?
            PROGRAM_PID=""
            return 0
        fi
        sleep 0.1
    done
}
