#!/usr/bin/env bash
# A first run ended by SIGTERM while it asks whether to watch the music folder just chosen:
# the folder is kept in the library as a music folder that is scanned but not watched (the
# question was not answered), and the next start scans it instead of asking for a folder again.
#   check_first_run_terminated.sh VXUI      (SonavixMixer and vxlib stand next to vxui)
set -u
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "$(dirname "$1")" && pwd)
. "$here/xvfb.sh"
. "$here/mainwindow.sh"
xvfb_start
FAILED=0
fail() { echo "FAIL: $*" >&2; FAILED=1; }

mainwindow_home
# the songs only: the first run is to find them
mainwindow_library "$bin" "$XVFB_WORK/unused.vxlib" Alpha Beta
music="$XVFB_WORK/music"
# files younger than the scanner's settling time wait for it: these are old songs
touch -d '10 minutes ago' "$music"/*.wav
state="$XVFB_WORK/state"
wait_for() {
    local i
    for i in $(seq 1 150); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
chooser_shown() { xdotool search --onlyvisible --name '^Select the folder' >/dev/null 2>&1; }
watch_question() { mainwindow_state "$state" && grep -q '^dline .*watch folders list' "$state"; }
songs_listed() { mainwindow_state "$state" && grep -q '^status Songs: 2 ' "$state"; }

SONAVIX_SKIN=flat SONAVIX_UI_STATE="$state" program_start "$bin/SonavixMixer" -noauto
wait_for chooser_shown || { fail "no folder chooser"; cat "$XVFB_WORK/err" >&2; exit 1; }
xdotool windowfocus --sync "$(xdotool search --onlyvisible --name '^Select the folder' | tail -n 1)" 2>/dev/null
xdotool type "$music"
xdotool key Return
wait_for watch_question || fail "the watch folder question did not come: $(grep '^dline' "$state")"
mainwindow_end TERM
[ "$END_STATUS" = 0 ] || fail "SIGTERM at the question: exit status $END_STATUS"
dump=$("$bin/vxlib" dump "$SONAVIX_HOME/default.vxlib" 2>&1)
grep -qxF "folder $music | scan 1 | monitor 0" <<<"$dump" ||
    fail "the chosen folder was not kept: $(grep '^folder\|rror' <<<"$dump")"

# the next start scans the kept folder and asks for none (a start with -noauto scans nothing;
# no server answers here)
SONAVIX_SKIN=flat SONAVIX_UI_STATE="$state" program_start "$bin/SonavixMixer" \
    -host 127.0.0.1:1 -ideashost 127.0.0.1:1
# the state lines are asked for once the window is there
wait_for xdotool search --name '^Quorvane Sonavix Mixer$' >/dev/null 2>&1
sleep 1
wait_for songs_listed || fail "the next start did not list the folder's songs: $(grep '^status' "$state")"
chooser_shown && fail "the next start asked for a music folder again"
mainwindow_end TERM
[ "$END_STATUS" = 0 ] || fail "the second run's exit status $END_STATUS"
exit $FAILED
