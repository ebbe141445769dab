# Shared by the whole-window checks (source it): a virtual X screen of our own, screenshots of
# its root window, pixel reads, pointer actions and the lines a program under test prints.
# A check that cannot get a screen exits 77, which CTest reports as skipped.

xvfb_skip() {
    echo "SKIPPED: $*" >&2
    exit 77
}

# Starts Xvfb on a free display (black root, 1024 x 768 x 24) and exports DISPLAY; a work
# folder for screenshots is in $XVFB_WORK. Everything is stopped when the script exits. Xvfb
# picks the display itself (-displayfd), so checks that run at the same time, here or in
# another build tree, never take the same one.
xvfb_start() {
    for tool in Xvfb xdotool convert import python3; do
        command -v "$tool" >/dev/null 2>&1 || xvfb_skip "$tool is not installed"
    done
    XVFB_WORK=$(mktemp -d)
    trap xvfb_stop EXIT
    mkfifo "$XVFB_WORK/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -br -nolisten tcp 3>"$XVFB_WORK/display" \
        >"$XVFB_WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    local display=""
    read -r -t 10 display <"$XVFB_WORK/display" || true
    if [ -n "$display" ]; then
        local i
        for i in $(seq 1 50); do
            if DISPLAY=":$display" xdotool getmouselocation >/dev/null 2>&1; then
                export DISPLAY=":$display"
                return 0
            fi
            kill -0 "$XVFB_PID" 2>/dev/null || break
            sleep 0.1
        done
    fi
    xvfb_skip "Xvfb could not start: $(tail -n 3 "$XVFB_WORK/xvfb.log" 2>/dev/null)"
}

xvfb_stop() {
    [ -n "${PROGRAM_PID:-}" ] && kill "$PROGRAM_PID" 2>/dev/null && wait "$PROGRAM_PID" 2>/dev/null
    [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
    [ -n "${XVFB_WORK:-}" ] && rm -rf "$XVFB_WORK"
    return 0
}

# Runs a program on the screen in the background; its output goes to $XVFB_WORK/out.
# (libxkbcommon-x11 hands strndup a length past its unterminated text, which the sanitizer's
# strict string checks take for an overflow: they are off for the program under test.)
program_start() {
    ASAN_OPTIONS="${ASAN_OPTIONS:-}:strict_string_checks=0" QT_QPA_PLATFORM=xcb \
        "$@" >"$XVFB_WORK/out" 2>"$XVFB_WORK/err" &
    PROGRAM_PID=$!
}

# Waits (at most 10 s) until the program printed a line matching the pattern.
wait_line() {
    local i
    for i in $(seq 1 100); do
        grep -qE "$1" "$XVFB_WORK/out" && return 0
        sleep 0.1
    done
    echo "no line matching '$1' in:" >&2
    cat "$XVFB_WORK/out" "$XVFB_WORK/err" >&2
    return 1
}

# The first printed line that starts with the words given.
line_of() { grep -m1 "^$*\( \|$\)" "$XVFB_WORK/out"; }

# The colour (#rrggbb) of a screen pixel, from a fresh screenshot of the root window.
pixel() {
    import -window root "$XVFB_WORK/shot.png" 2>/dev/null
    convert "$XVFB_WORK/shot.png" -crop "1x1+$1+$2" -depth 8 txt:- |
        sed -n 's/.*\(#[0-9A-Fa-f]\{6\}\).*/\1/p' | tr 'A-F' 'a-f'
}

# Waits (at most 5 s) until the pixel shows the colour; reports what it showed otherwise.
expect_pixel() {
    local x=$1 y=$2 want=$3 what=$4 got i
    for i in $(seq 1 25); do
        got=$(pixel "$x" "$y")
        [ "$got" = "$want" ] && return 0
        sleep 0.2
    done
    echo "FAIL: $what: pixel ($x, $y) is $got, expected $want" >&2
    FAILED=1
    return 1
}

# The colour of an element of a skin made by make_flat_skin.py.
element_colour() { awk -v n="$2" '$1 == n { print $4 }' "$1/elements.txt"; }
