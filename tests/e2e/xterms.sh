# The program in real terminal emulators (xterm, rxvt-unicode, st, mlterm, kitty) under Xvfb,
# each at 80x25 with its own TERM, driven by real key events from xdotool. In each: Esc Esc on
# page 1 abandons the run at once, the file unchanged; then an edit of page 1 with the keypad
# (NumLock off: End, Home, Down, PgDn move; NumLock on: its digits are typed), Home/End/Del/
# arrows, the letters æøåÆØÅ and a paste through the X selection, saved with exit code 0 and
# checked byte for byte. A picture of each terminal's edited page 1 is kept in the output folder
# ($XTERMS_OUT, else beside the program) for a person to look at. Without an X server, xdotool
# or any of the terminals the test is skipped (exit 77) with its reason; kitty is left out where
# it cannot open its window (it needs OpenGL).
source "$(dirname "$0")/lib/e2e.bash" "$@"

XT_OUT=${XTERMS_OUT:-$(dirname "$E2E_BIN")/xterms}
XT_STEP=5  # seconds for one step to show
XT_PIDS=()

# Skips the test with a reason.
xt_skip() {
  echo "$E2E_NAME: skipped: $*"
  exit 77
}

# Ends the terminals and the X server started here, then what e2e.bash set up.
xt_cleanup() {
  local pid
  for pid in "${XT_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  e2e_cleanup
}
trap xt_cleanup EXIT

# Fails with a message (there is no tmux pane to show here).
xt_fail() {
  echo "$E2E_NAME: FAIL: $*" >&2
  cat "$E2E_SCRATCH"/*/terminal.log >&2 2>/dev/null || true
  exit 1
}

# Waits until the program holds the terminal of a run in raw mode, ready for keys.
xt_wait_raw() {
  local deadline=$((SECONDS + XT_STEP))
  until stty -F "$(cat "$1/tty")" -a 2>/dev/null | grep -q -- '-icanon'; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
}

# Waits until a file exists and is not empty.
xt_wait_file() {
  local deadline=$((SECONDS + XT_STEP))
  until [[ -s "$1" ]]; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
}

for tool in Xvfb xdotool xclip import; do
  command -v "$tool" >/dev/null || xt_skip "$tool is not installed"
done

# An X server on a display number of its own, told through a file.
Xvfb -displayfd 3 -screen 0 1800x1100x24 -nolisten tcp 3>"$E2E_SCRATCH/display" \
  >"$E2E_SCRATCH/xvfb.log" 2>&1 &
XT_PIDS+=($!)
xt_wait_file "$E2E_SCRATCH/display" ||
  xt_skip "no X server could start: $(tail -1 "$E2E_SCRATCH/xvfb.log")"
export DISPLAY=":$(head -1 "$E2E_SCRATCH/display")"
mkdir -p "$XT_OUT"

# The command line of each terminal at 80x25, into XT_CMD; the command to run follows it.
xt_command() {
  case $1 in
    xterm) XT_CMD=(xterm -u8 -fa 'DejaVu Sans Mono' -fs 10 -geometry 80x25 -e) ;;
    urxvt) XT_CMD=(urxvt -fn 'xft:DejaVu Sans Mono:size=10' -geometry 80x25 -e) ;;
    st) XT_CMD=(st -f 'DejaVu Sans Mono:size=10' -g 80x25 -e) ;;
    mlterm) XT_CMD=(mlterm -g 80x25 -e) ;;
    kitty) XT_CMD=(kitty -o initial_window_width=80c -o initial_window_height=25c
      -o remember_window_size=no) ;;
  esac
}
XT_ORDER=(xterm urxvt st mlterm kitty)

# The file page 1's edits below give: name "pson FX-80 kompatibel" and æøåÆØÅ (27
# characters), margins 12 (top), 89 (bottom) and 45 (left); font 1's name as its editor leaves
# it.
expected="$E2E_SCRATCH/expected.dta"
cp "$E2E_SCRATCH/original.dta" "$expected"
e2e_patch "$expected" 21 "$(e2e_text_field 'pson FX-80 kompatibel\221\233\206\222\235\217' 27 30)"
e2e_patch "$expected" 52 '\014\000\131\000\055\000'
e2e_patch "$expected" 60 "$(e2e_text_field 'Pica 10 tegn/tomme' 18 30)"  # passed through on page 2

# Sends key events to the focused window, 50 ms apart.
xt_keys() { xdotool key --delay 50 "$@"; }

# One terminal: starts it on a script that runs the program twice in a scratch directory of
# its own, and drives both runs.
xt_run_terminal() {
  local name=$1 dir="$E2E_SCRATCH/$1" pid win
  mkdir -p "$dir"
  cp "$E2E_SCRATCH/original.dta" "$dir/KVIL.DTA"
  cat >"$dir/run.sh" <<RUN
cd '$dir' || exit 1
tty >tty
echo "\$TERM" >term
echo >ready1; '$E2E_BIN'; echo \$? >rc1
echo >ready2; '$E2E_BIN'; echo \$? >rc2
RUN
  xt_command "$name"
  env LC_ALL=C.UTF-8 "${XT_CMD[@]}" bash "$dir/run.sh" >"$dir/terminal.log" 2>&1 &
  pid=$!
  XT_PIDS+=("$pid")
  if ! xt_wait_file "$dir/term"; then
    [[ $name == kitty ]] || xt_fail "$name: did not start: $(tail -2 "$dir/terminal.log")"
    echo "$E2E_NAME: kitty could not open its window: skipped ($(tail -1 "$dir/terminal.log"))"
    return 0
  fi
  win=$(timeout "$XT_STEP" xdotool search --sync --onlyvisible --pid "$pid" | tail -1) || true
  [[ -n "$win" ]] || xt_fail "$name: no window"
  xdotool windowfocus --sync "$win"
  echo "$E2E_NAME: $name runs with TERM=$(cat "$dir/term")"

  # Run 1: past the two fixed pages, then Esc Esc in quick succession.
  xt_wait_raw "$dir" || xt_fail "$name: the program did not take the terminal"
  xt_keys space space
  sleep 0.5
  xdotool key --delay 60 Escape Escape
  xt_wait_file "$dir/rc1" || xt_fail "$name: Esc Esc did not end the run"
  [[ $(cat "$dir/rc1") == 0 ]] || xt_fail "$name: exit code $(cat "$dir/rc1") after Esc Esc"
  cmp -s "$E2E_SCRATCH/original.dta" "$dir/KVIL.DTA" || xt_fail "$name: Esc Esc changed the file"

  # Run 2: the edit of page 1, then PgDn on the keypad and PgDn again to save.
  xt_wait_file "$dir/ready2" || xt_fail "$name: no second run"
  xt_wait_raw "$dir" || xt_fail "$name: the program did not take the terminal again"
  xt_keys space space
  sleep 0.5
  xt_keys KP_End ae oslash aring shift+ae shift+oslash shift+aring KP_Home Delete
  xt_keys KP_Down ctrl+y Num_Lock KP_1 KP_2 Num_Lock
  xt_keys KP_Down ctrl+y 7 8 Left Left Delete End 9 Down ctrl+y
  printf 45 | xclip -selection primary -quiet >/dev/null 2>&1 &  # the selection's owner
  local owner=$!
  XT_PIDS+=("$owner")
  sleep 0.2
  xt_keys shift+Insert
  sleep 0.6
  kill "$owner" 2>/dev/null || true
  import -window "$win" "$XT_OUT/$name-page1.png" || xt_fail "$name: no picture of page 1"
  xt_keys KP_Next
  sleep 0.3
  xt_keys Next
  xt_wait_file "$dir/rc2" || xt_fail "$name: the save did not end the run"
  [[ $(cat "$dir/rc2") == 0 ]] || xt_fail "$name: exit code $(cat "$dir/rc2") after the save"
  cmp "$expected" "$dir/KVIL.DTA" >&2 ||
    xt_fail "$name: saved file differs: $(cmp -l "$expected" "$dir/KVIL.DTA" | head -8 | xargs)"
  kill "$pid" 2>/dev/null || true
  ran=$((ran + 1))
}

ran=0
for name in "${XT_ORDER[@]}"; do
  if ! command -v "$name" >/dev/null; then
    echo "$E2E_NAME: $name is not installed: skipped"
    continue
  fi
  xt_run_terminal "$name"
done
((ran > 0)) || xt_skip "none of the terminal emulators is installed"
echo "$E2E_NAME: ok ($ran terminals; pictures in $XT_OUT)"
