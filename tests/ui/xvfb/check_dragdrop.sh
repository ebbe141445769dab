#!/usr/bin/env bash
# Drag and drop between SonavixMixer and a GTK program (tests/ui/xvfb/dnd_peer.py) on a real
# X screen, driven by xdotool: a file and a folder dragged from the peer onto the song list are
# added; songs dragged from the song list arrive at the peer as file URIs naming the files
# exactly (blanks and non-ASCII letters included); rows dragged within the song list reorder
# it; a picture dropped on a selected song, answered Yes, lands in its tags and no other's.
#   check_dragdrop.sh VXUI      (SonavixMixer and vxlib stand next to vxui)
set -u
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "$(dirname "$1")" && pwd)
. "$here/xvfb.sh"
/usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "3.0"); from gi.repository import Gtk' \
    2>/dev/null || xvfb_skip "python3-gi with GTK 3 is not installed"
/usr/bin/python3 -c 'import mutagen' 2>/dev/null || xvfb_skip "python3-mutagen is not installed"
command -v lame >/dev/null 2>&1 || xvfb_skip "lame is not installed"
xvfb_start
FAILED=0
fail() { echo "FAIL: $*" >&2; FAILED=1; }

export SONAVIX_HOME="$XVFB_WORK/home"
mkdir -p "$SONAVIX_HOME"

# short silent MP3 songs: three in the library, one file and a folder of one to drop
music="$XVFB_WORK/music"
extra="$XVFB_WORK/extra"
mkdir -p "$music" "$extra/Dropped Folder"
make_song() {
    /usr/bin/python3 - "$XVFB_WORK/silence.wav" <<'PY'
import sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(8000)
    w.writeframes(b"\0\0" * 4000)
PY
    lame --quiet --add-id3v2 -b 32 --tt "$2" --ta "$3" --tl "$4" "$XVFB_WORK/silence.wav" "$1" ||
        fail "lame $1"
}
make_song "$music/01 Alpha Song.mp3" "Alpha" "Ann" "Red"
make_song "$music/02 Béta Ünïcode.mp3" "Beta" "Ann" "Red"
make_song "$music/03 Gamma.mp3" "Gamma" "Ann" "Red"
make_song "$extra/Added One.mp3" "Added One" "Bob" "Blue"
make_song "$extra/Dropped Folder/Added Two.mp3" "Added Two" "Bob" "Blue"
/usr/bin/python3 - "$XVFB_WORK/cover.png" <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
raw = b"".join(b"\0" + b"\xff\x00\x00" * 8 for _ in range(8))
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 8, 8, 8, 2, 0, 0, 0)) +
       chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
open(sys.argv[1], "wb").write(png)
PY
cache="$XVFB_WORK/test.vxlib"
"$bin/vxlib" scan "$music" "$cache" >/dev/null 2>&1 || fail "vxlib scan"

state="$XVFB_WORK/state"
SONAVIX_UI_STATE="$state" program_start "$bin/SonavixMixer" -unattended -noauto "$cache"
for i in $(seq 1 100); do
    xdotool search --name '^Quorvane Sonavix Mixer$' >/dev/null 2>&1 && break
    sleep 0.1
done
# the window at the screen's left edge, the peer's windows right of it
xdotool search --name '^Quorvane Sonavix Mixer$' windowmove 0 0 2>/dev/null
sleep 1
snapshot() {
    rm -f "$state"
    kill -USR1 "$PROGRAM_PID"
    for i in $(seq 1 50); do
        [ -s "$state" ] && return 0
        sleep 0.1
    done
    fail "no state file"
    cat "$XVFB_WORK/err" >&2
    exit 1
}
line() { grep -m1 "^$* " "$state"; }
snapshot
read -r _ X Y W H <<<"$(line window)"

# every song listed: a click on "All" in the artist list
read -r _ _ _ _ _ ay ah _ <<<"$(line row artist 0)"
read -r _ _ _ l t r b <<<"$(line pane artist)"
xdotool mousemove $((X + l + 20)) $((Y + ay + ah / 2)) click 1
sleep 0.5
snapshot
grep -q '^count song 3$' "$state" || fail "songs listed: $(line count song)"
read -r _ _ _ SL ST SR SB <<<"$(line pane song)"
row_y() { line row song "$1" | awk '{ print $6 + int($7 / 2) }'; }
row_text() { line row song "$1" | cut -d' ' -f8-; }

# a slow drag with the left button from one screen point to another
drag() {
    local x1=$1 y1=$2 x2=$3 y2=$4 step
    xdotool mousemove "$x1" "$y1"
    sleep 0.2
    xdotool mousedown 1
    for step in 1 2 3 4 5 6 7 8 9 10; do
        xdotool mousemove $((x1 + (x2 - x1) * step / 10)) $((y1 + (y2 - y1) * step / 10))
        sleep 0.1
    done
    sleep 0.3
    xdotool mouseup 1
    sleep 1
}

# ---- the peer: a source of two entries (a file, a folder) and a target ----
PEER_X=$((X + W + 10))
PEER_Y=40
[ $((PEER_X + 450)) -le 1024 ] || fail "no room for the peer right of the window ($X $W)"
/usr/bin/python3 "$here/dnd_peer.py" "$PEER_X" "$PEER_Y" "$extra/Added One.mp3" "$extra/Dropped Folder" \
    >"$XVFB_WORK/peer" 2>"$XVFB_WORK/peer.err" &
PEER_PID=$!
trap 'kill $PEER_PID 2>/dev/null; xvfb_stop' EXIT
for i in $(seq 1 100); do
    grep -q ready "$XVFB_WORK/peer" && break
    sleep 0.1
done
grep -q ready "$XVFB_WORK/peer" || fail "the peer did not start: $(cat "$XVFB_WORK/peer.err")"
sleep 0.5

# ---- files and a folder from the peer onto the song list: taken (the library adds them; the
# panes show them once they are filled again) ----
drag $((PEER_X + 100)) $((PEER_Y + 75)) $((X + (SL + SR) / 2)) $((Y + (ST + SB) / 2))
sleep 2
# every genre, then every artist: the library's songs, the added ones among them
read -r _ _ _ _ _ gy gh _ <<<"$(line row genre 0)"
read -r _ _ _ gl _ _ _ <<<"$(line pane genre)"
xdotool mousemove $((X + gl + 20)) $((Y + gy + gh / 2)) click 1
sleep 0.5
snapshot
read -r _ _ _ _ _ ay ah _ <<<"$(line row artist 0)"
xdotool mousemove $((X + l + 20)) $((Y + ay + ah / 2)) click 1
sleep 0.5
snapshot
grep -q '^dragged' "$XVFB_WORK/peer" || fail "the peer's drag did not end"
grep -q '^refused' "$XVFB_WORK/peer" && fail "the window refused the file and the folder"
count=$(line count song | awk '{ print $3 }')

# ---- songs from the song list to the peer: exact names as file URIs ----
# select the rows of the two library songs with blanks and non-ASCII letters
rows=()
for i in $(seq 0 $((count - 1))); do
    case "$(row_text "$i")" in
    *Alpha* | *Beta*) rows+=("$i") ;;
    esac
done
[ ${#rows[@]} = 2 ] || fail "rows of Alpha and Beta: ${rows[*]}"
xdotool mousemove $((X + SL + 40)) $((Y + $(row_y "${rows[0]}"))) click 1
xdotool keydown ctrl mousemove $((X + SL + 40)) $((Y + $(row_y "${rows[1]}"))) click 1 keyup ctrl
sleep 0.3
drag $((X + SL + 40)) $((Y + $(row_y "${rows[1]}"))) $((PEER_X + 250 + 100)) $((PEER_Y + 75))
for i in $(seq 1 30); do
    grep -q '^drop' "$XVFB_WORK/peer" && break
    sleep 0.2
done
/usr/bin/python3 - "$XVFB_WORK/peer" "$music/01 Alpha Song.mp3" "$music/02 Béta Ünïcode.mp3" <<'PY' ||
import sys, urllib.parse
got = [l.split(" ", 1)[1].strip() for l in open(sys.argv[1], encoding="utf-8") if l.startswith("uri ")]
want = sorted(sys.argv[2:])
paths = sorted(urllib.parse.unquote(u[len("file://"):]) for u in got if u.startswith("file:///"))
if paths != want or len(got) != 2:
    sys.exit("peer got %r, expected %r" % (got, want))
PY
    fail "songs dragged to the peer"

# ---- rows dragged within the song list ----
snapshot
last=$((count - 1))
moved=$(row_text "$last")
xdotool mousemove $((X + SL + 40)) $((Y + $(row_y "$last"))) click 1
sleep 0.3
drag $((X + SL + 40)) $((Y + $(row_y "$last"))) $((X + SL + 40)) $((Y + $(row_y 0) - 2))
snapshot
[ "$(row_text 0)" = "$moved" ] || fail "reorder: row 0 is '$(row_text 0)', expected '$moved'"
grep -q '^mark -1$' "$state" || fail "the insertion line stayed: $(line mark)"

# ---- a picture on one selected song, answered Yes ----
kill "$PEER_PID" 2>/dev/null
wait "$PEER_PID" 2>/dev/null
/usr/bin/python3 "$here/dnd_peer.py" "$PEER_X" "$PEER_Y" "$XVFB_WORK/cover.png" \
    >"$XVFB_WORK/peer" 2>"$XVFB_WORK/peer.err" &
PEER_PID=$!
for i in $(seq 1 100); do
    grep -q ready "$XVFB_WORK/peer" && break
    sleep 0.1
done
gamma=""
for i in $(seq 0 $((count - 1))); do
    case "$(row_text "$i")" in *Gamma*) gamma=$i ;; esac
done
xdotool mousemove $((X + SL + 40)) $((Y + $(row_y "$gamma"))) click 1
sleep 0.3
drag $((PEER_X + 100)) $((PEER_Y + 75)) $((X + (SL + SR) / 2)) $((Y + (ST + SB) / 2))
for i in $(seq 1 50); do
    id=$(xdotool search --name '^Message$' 2>/dev/null | tail -n 1)
    [ -n "$id" ] && break
    sleep 0.1
done
if [ -n "${id:-}" ]; then
    xdotool windowfocus --sync "$id" 2>/dev/null
    sleep 0.3
    xdotool key alt+y
else
    fail "no question for the picture"
fi
sleep 3
/usr/bin/python3 - "$music" <<'PY' || fail "the picture's place in the tags"
import os, sys
from mutagen.id3 import ID3
music = sys.argv[1]
for name in sorted(os.listdir(music)):
    pictures = ID3(os.path.join(music, name)).getall("APIC")
    if ("Gamma" in name) != bool(pictures):
        sys.exit("%s: %d pictures" % (name, len(pictures)))
PY

exit $FAILED
