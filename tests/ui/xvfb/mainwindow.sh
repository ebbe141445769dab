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

# mainwindow_start BIN CACHE STATE: SonavixMixer with the skin "flat" over the cache, writing
# its state lines to STATE on SIGUSR1; returns once its window is there.
mainwindow_start() {
    SONAVIX_SKIN=flat SONAVIX_UI_STATE="$3" program_start "$1/SonavixMixer" -unattended -noauto "$2"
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
