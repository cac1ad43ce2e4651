# The program in real terminal emulators under Xvfb, each at 80x25, driven by real key events
# from xdotool: xterm, rxvt-unicode, st, mlterm and kitty with their own TERM, PuTTY's pterm
# with TERM=xterm (its own) and with TERM=putty-256color, tmux inside xterm with TERM=screen
# and GNU screen inside xterm with its own TERM. In each: Esc Esc on page 1 abandons the run at once, the file unchanged; then an
# edit of page 1 with the keypad (NumLock off: End, Home, Down, PgDn move; NumLock on: its
# digits are typed, Ctrl-Y and keypad 1 2 store 12), Home/End/Del/arrows, the letters æøåÆØÅ
# and a paste through the X selection that is longer than its field and stays in it; on page
# 2 keypad 3 with NumLock on types a 3 and does not save; PgDn saves with exit code 0, the
# file checked byte for byte.
#
# The program runs under script(1), which passes every byte through and keeps its output:
# each key is sent only once the program has answered the one before (its output grew: it
# presents only when it waits for the next key) and each page is waited for by its text, never
# for a fixed time; a key without an answer fails the test, nothing is retried. A picture of
# each terminal's edited page 1 is kept in the output folder ($XTERMS_OUT, else beside the
# program) for a person to look at, with the logs and a picture of a row that failed. The
# keyboard is a Norwegian one. Without an X server or xdotool the test is skipped (exit
# 77) with its reason; an emulator that is missing, or kitty where it cannot open its window
# (it needs OpenGL), skips its row alone with "<row>: skipped: <reason>".
E2E_TIMEOUT=${E2E_TIMEOUT:-280}  # nine rows, each a few seconds (CTest allows 300)
source "$(dirname "$0")/lib/e2e.bash" "$@"

XT_OUT=${XTERMS_OUT:-$(dirname "$E2E_BIN")/xterms}
XT_STEP=30  # seconds for one answer of the program (or one start) at most, also under load
XT_PIDS=()

# Skips the test with a reason.
xt_skip() {
  echo "$E2E_NAME: skipped: $*"
  exit 77
}

# Ends the programs, the terminals and the X server started here, then what e2e.bash set up.
# A program is ended by its own pid: script(1) outlives a terminal that goes away.
xt_cleanup() {
  local pid
  for pid in "$E2E_SCRATCH"/*/pid[12]; do
    [[ -s "$pid" ]] && kill "$(cat "$pid")" 2>/dev/null || true
  done
  for pid in "${XT_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  [[ -z "${XT_TMUX:-}" ]] || tmux -L "$XT_TMUX" kill-server 2>/dev/null || true
  e2e_cleanup
}
trap xt_cleanup EXIT

# Fails with a message (there is no tmux pane to show here); the row's logs (the terminal's
# messages, the program's output) are kept beside the pictures.
xt_fail() {
  echo "$E2E_NAME: FAIL: $XT_ROW: $*" >&2
  local log
  for log in "$E2E_SCRATCH/$XT_ROW"/*.log; do
    [[ -e "$log" ]] && cp "$log" "$XT_OUT/$XT_ROW-$(basename "$log")" 2>/dev/null
  done
  cat "$E2E_SCRATCH/$XT_ROW/terminal.log" >&2 2>/dev/null || true
  [[ -z "${XT_WIN:-}" ]] ||
    timeout "$XT_STEP" import -window "$XT_WIN" "$XT_OUT/$XT_ROW-failed.png" 2>/dev/null
  exit 1
}

# Waits until a file exists and is not empty.
xt_wait_file() {
  local deadline=$((SECONDS + XT_STEP))
  until [[ -s "$1" ]]; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
}

# The size of a file in bytes, 0 while it is missing.
xt_size() { stat -c %s "$1" 2>/dev/null || echo 0; }

# Waits until the program's output (the log of the run in XT_LOG) holds a text.
xt_wait_text() {
  local deadline=$((SECONDS + XT_STEP))
  until LC_ALL=C grep -qaF -- "$1" "$XT_LOG" 2>/dev/null; do
    ((SECONDS < deadline)) || xt_fail "no \"$1\" on the screen"
    sleep 0.05
  done
}

# Sends one key: kp1, kp2, kp3 and kp7 are keys of the keypad (End or 1, Down or 2, PgDn or 3,
# Home or 7 as NumLock says), sent by their key codes, since given a keypad key's name xdotool
# presses NumLock itself where the name needs it and under load loses track of whether it is
# on; Shift and Ctrl are held down by calls of their own, since under load a terminal now and
# then loses the key of a chord xdotool sends in one (1 in 20 with Shift in xterm).
xt_send() {
  local key=$1 mods=() mod
  while [[ $key == *+* ]]; do
    case ${key%%+*} in
      shift) mods+=(Shift_L) ;;
      ctrl) mods+=(Control_L) ;;
      *) xt_fail "no modifier ${key%%+*}" ;;
    esac
    key=${key#*+}
  done
  for mod in "${mods[@]}"; do xdotool keydown "$mod"; done
  xdotool key "${XT_KEYPAD[$key]:-$key}"
  for mod in "${mods[@]}"; do xdotool keyup "$mod"; done
}

# Sends each key and waits for the program's answer to it: its output grows.
xt_press() {
  local key size deadline
  for key in "$@"; do
    size=$(xt_size "$XT_LOG")
    xt_send "$key"
    deadline=$((SECONDS + XT_STEP))
    until (($(xt_size "$XT_LOG") > size)); do
      ((SECONDS < deadline)) || xt_fail "no answer to the key $key"
      sleep 0.02
    done
  done
}

# Toggles NumLock, which the terminal keeps to itself (the program sees nothing of it).
xt_num_lock() { xdotool key Num_Lock; }

for tool in Xvfb xdotool xclip import script setxkbmap xkbcomp; do
  command -v "$tool" >/dev/null || xt_skip "$tool is not installed"
done

# An X server on a display number of its own, told through a file.
Xvfb -displayfd 3 -screen 0 1800x1100x24 -nolisten tcp 3>"$E2E_SCRATCH/display" \
  >"$E2E_SCRATCH/xvfb.log" 2>&1 &
XT_PIDS+=($!)
XT_ROW=Xvfb
xt_wait_file "$E2E_SCRATCH/display" ||
  xt_skip "no X server could start: $(tail -1 "$E2E_SCRATCH/xvfb.log")"
export DISPLAY=":$(head -1 "$E2E_SCRATCH/display")"
mkdir -p "$XT_OUT"
# A Norwegian keyboard, whose keys give æøå and with Shift ÆØÅ as a user's do. On the default
# US one xdotool binds each such letter to a spare key for the moment of its press and then
# takes it back; a terminal that reads the event later (under load) finds another letter or
# none there.
setxkbmap -layout no || xt_fail "the Norwegian keyboard layout cannot be set"
declare -A XT_KEYPAD
for key in 1 2 3 7; do
  XT_KEYPAD[kp$key]=$(xkbcomp -xkb "$DISPLAY" - 2>/dev/null | sed -n "s/^ *<KP$key> = \([0-9]*\);/\1/p")
  [[ -n "${XT_KEYPAD[kp$key]}" ]] || xt_fail "the keyboard has no keypad key $key"
done

# The rows: a name, the emulator, the TERM the program gets ("-" for the emulator's own; under
# tmux its default-terminal, under GNU screen screen's own).
XT_ROWS=(
  "xterm xterm -"
  "urxvt urxvt -"
  "st st -"
  "mlterm mlterm -"
  "kitty kitty -"
  "pterm pterm -"
  "pterm-putty-256color pterm putty-256color"
  "tmux-screen xterm screen"
  "gnu-screen xterm -"
)

# The command line of each emulator at 80x25, into XT_CMD; the command to run follows it.
xt_command() {
  case $1 in
    xterm) XT_CMD=(xterm -u8 -fa 'DejaVu Sans Mono' -fs 10 -geometry 80x25 -e) ;;
    urxvt) XT_CMD=(urxvt -fn 'xft:DejaVu Sans Mono:size=10' -geometry 80x25 -e) ;;
    st) XT_CMD=(st -f 'DejaVu Sans Mono:size=10' -g 80x25 -e) ;;
    mlterm) XT_CMD=(mlterm -g 80x25 -e) ;;
    kitty) XT_CMD=(kitty -o initial_window_width=80c -o initial_window_height=25c
      -o remember_window_size=no) ;;
    pterm) XT_CMD=(pterm -geometry 80x25 -e) ;;
  esac
}

# The file the edits below give: name "pson FX-80 kompatibel" and æøåÆØÅ (27 characters),
# margins 12 (top), 89 (bottom) and 451 (left: the pasted 4512 kept to its field's three
# places); font 1's name with a 3 behind it.
expected="$E2E_SCRATCH/expected.dta"
cp "$E2E_SCRATCH/original.dta" "$expected"
e2e_patch "$expected" 21 "$(e2e_text_field 'pson FX-80 kompatibel\221\233\206\222\235\217' 27 30)"
e2e_patch "$expected" 52 '\014\000\131\000\303\001'
e2e_patch "$expected" 60 "$(e2e_text_field 'Pica 10 tegn/tomme3' 19 30)"

# The script the emulator runs in a row's folder: the program twice under script(1), which
# keeps its output in out1.log and out2.log (and the program's pid in pid1 and pid2); under
# tmux (TERM=screen) or GNU screen (its own TERM, with sockets of its own) inside the emulator.
xt_write_run() {
  local dir=$1 term=$2 run="$1/run.sh" n
  {
    echo "cd '$dir' || exit 1"
    [[ $term != - && $XT_ROW != tmux-* ]] && echo "export TERM='$term'"
    [[ $XT_ROW != gnu-screen ]] || echo "SCREENDIR='$dir/screens'; export SCREENDIR"
    echo 'tty >tty; echo "$TERM" >term'
    for n in 1 2; do
      echo "SHELL=/bin/bash script -qfec \"echo \\\$\\\$ >pid$n; exec '$E2E_BIN'\" out$n.log"
      echo "echo \$? >rc$n"
    done
  } >"$run"
  XT_RUN=(bash "$run")
  if [[ $XT_ROW == tmux-* ]]; then
    XT_TMUX="dirirude-xterms-$$"
    printf '%s\n' 'set -g default-shell /bin/bash' "set -g default-terminal $term" \
      'set -g status off' >"$dir/tmux.conf"
    XT_RUN=(tmux -L "$XT_TMUX" -f "$dir/tmux.conf" new-session "bash '$run'")
  elif [[ $XT_ROW == gnu-screen ]]; then
    mkdir -m 700 "$dir/screens"
    echo 'startup_message off' >"$dir/screenrc"
    XT_RUN=(env SCREENDIR="$dir/screens" screen -c "$dir/screenrc" bash "$run")
  fi
}

# Starts a row's emulator on its script, into XT_PID and XT_WIN; false with the reason in
# XT_WHY where it cannot open its window.
xt_start() {
  local dir=$1 emulator=$2
  xt_command "$emulator"
  env LC_ALL=C.UTF-8 "${XT_CMD[@]}" "${XT_RUN[@]}" >"$dir/terminal.log" 2>&1 &
  XT_PID=$!
  XT_PIDS+=("$XT_PID")
  if ! xt_wait_file "$dir/term"; then
    XT_WHY="it did not start: $(tail -1 "$dir/terminal.log")"
    return 1
  fi
  XT_WIN=$(timeout "$XT_STEP" xdotool search --sync --onlyvisible --pid "$XT_PID" | tail -1) ||
    true
  [[ -n "$XT_WIN" ]] || xt_fail "no window"
  xdotool windowfocus --sync "$XT_WIN"
}

# Run 1: past the two fixed pages, then Esc Esc in quick succession.
xt_run_esc_esc() {
  local dir=$1
  XT_LOG="$dir/out1.log"
  xt_wait_text 'Trykk en tast'
  xt_press space
  xt_wait_text 'lgende taster'
  xt_press space
  xt_wait_text 'Skrivernavn:'
  xdotool key --delay 60 Escape Escape
  xt_wait_file "$dir/rc1" || xt_fail "Esc Esc did not end the run"
  [[ $(cat "$dir/rc1") == 0 ]] || xt_fail "exit code $(cat "$dir/rc1") after Esc Esc"
  cmp -s "$E2E_SCRATCH/original.dta" "$dir/KVIL.DTA" || xt_fail "Esc Esc changed the file"
}

# Run 2: the edit of page 1, keypad 3 on page 2, the save.
xt_run_edit() {
  local dir=$1 owner deadline
  XT_LOG="$dir/out2.log"
  xt_wait_file "$dir/rc1"
  xt_wait_text 'Trykk en tast'
  xt_press space
  xt_wait_text 'lgende taster'
  xt_press space
  xt_wait_text 'Skrivernavn:'
  xt_press kp1 ae oslash aring shift+ae shift+oslash shift+aring kp7 Delete  # End, Home
  xt_press kp2 ctrl+y                                                         # Down
  xt_num_lock
  xt_press kp1 kp2  # 1 2
  xt_num_lock
  xt_press kp2 ctrl+y 7 8 Left Left Delete End 9 Down ctrl+y
  printf 4512 | xclip -selection primary -quiet >/dev/null 2>&1 &  # the selection's owner
  owner=$!
  XT_PIDS+=("$owner")
  deadline=$((SECONDS + XT_STEP))
  until [[ $(xclip -selection primary -o 2>/dev/null) == 4512 ]]; do
    ((SECONDS < deadline)) || xt_fail "the X selection was not taken"
    sleep 0.02
  done
  xt_press shift+Insert
  kill "$owner" 2>/dev/null || true
  timeout "$XT_STEP" import -window "$XT_WIN" "$XT_OUT/$XT_ROW-page1.png" ||
    xt_fail "no picture of page 1"
  xt_press kp3  # PgDn
  xt_wait_text 'Standard font, nr:'
  xt_press End
  xt_num_lock
  xt_press kp3  # 3
  xt_num_lock
  [[ ! -e "$dir/rc2" ]] || xt_fail "keypad 3 on page 2 ended the run (exit code $(cat "$dir/rc2"))"
  xt_press Next
  xt_wait_file "$dir/rc2" || xt_fail "the save did not end the run"
  [[ $(cat "$dir/rc2") == 0 ]] || xt_fail "exit code $(cat "$dir/rc2") after the save"
  cmp "$expected" "$dir/KVIL.DTA" >&2 ||
    xt_fail "saved file differs: $(cmp -l "$expected" "$dir/KVIL.DTA" | head -8 | xargs)"
}

# One row: its emulator on a script that runs the program twice in a folder of its own.
xt_run_row() {
  local emulator=$2 term=$3 dir="$E2E_SCRATCH/$1"
  mkdir -p "$dir"
  cp "$E2E_SCRATCH/original.dta" "$dir/KVIL.DTA"
  xt_write_run "$dir" "$term"
  if ! xt_start "$dir" "$emulator"; then
    [[ $emulator == kitty ]] || xt_fail "$XT_WHY"
    echo "$E2E_NAME: $XT_ROW: skipped: kitty could not open its window ($XT_WHY)"
    return 0
  fi
  echo "$E2E_NAME: $XT_ROW runs with TERM=$(cat "$dir/term")"
  xt_run_esc_esc "$dir"
  xt_run_edit "$dir"
  kill "$XT_PID" 2>/dev/null || true
  [[ -z "${XT_TMUX:-}" ]] || tmux -L "$XT_TMUX" kill-server 2>/dev/null || true
  XT_TMUX=""
  ran=$((ran + 1))
}

ran=0
for row in "${XT_ROWS[@]}"; do
  read -r XT_ROW emulator term <<<"$row"
  if ! command -v "$emulator" >/dev/null; then
    echo "$E2E_NAME: $XT_ROW: skipped: $emulator is not installed"
    continue
  fi
  if [[ $XT_ROW == tmux-* ]] && ! command -v tmux >/dev/null; then
    echo "$E2E_NAME: $XT_ROW: skipped: tmux is not installed"
    continue
  fi
  if [[ $XT_ROW == gnu-screen ]] && ! command -v screen >/dev/null; then
    echo "$E2E_NAME: $XT_ROW: skipped: GNU screen is not installed"
    continue
  fi
  if [[ $term != - ]] && ! infocmp "$term" >/dev/null 2>&1; then
    echo "$E2E_NAME: $XT_ROW: skipped: the terminfo entry $term is not installed"
    continue
  fi
  xt_run_row "$XT_ROW" "$emulator" "$term"
done
((ran > 0)) || xt_skip "none of the terminal emulators is installed"
echo "$E2E_NAME: ok ($ran rows; pictures in $XT_OUT)"
