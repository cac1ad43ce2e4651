# Shared by the end-to-end scripts (sourced, never run on its own): a private tmux server with
# one 80x25 pane running a plain shell, a scratch directory holding a copy of the example
# KVIL.DTA, waits on the pane's contents, and comparisons with the goldens in ../golden.
#
# Usage in a script: source "$(dirname "$0")/lib/e2e.bash" "$@"   (arguments: dirirude, KVIL.DTA)
# UPDATE_GOLDENS=1 writes the captured screens into the goldens instead of comparing; a golden
# so written must then be checked against the screen layout by hand.
set -euo pipefail
export LC_ALL=C.UTF-8

E2E_BIN=$(realpath "$1")
E2E_EXAMPLE=$(realpath "$2")
E2E_NAME=$(basename "$0" .sh)
E2E_GOLDEN="$(cd "$(dirname "${BASH_SOURCE[0]}")/../golden" && pwd)"
# A sanitizer build reports leaks of the libraries it cannot free; the suppressions name them.
E2E_LSAN_SUPP="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/lsan.supp"
E2E_SCRATCH=$(mktemp -d -t "dirirude-e2e-$E2E_NAME.XXXXXX")
E2E_SOCKET="dirirude-e2e-$E2E_NAME-$$"
E2E_FILE="$E2E_SCRATCH/KVIL.DTA"
E2E_STEP_TIMEOUT=${E2E_STEP_TIMEOUT:-10}

# Runs tmux on the private server.
e2e_tmux() { tmux -L "$E2E_SOCKET" "$@"; }

# Stops the watchdog and the tmux server and removes the scratch directory.
e2e_cleanup() {
  [[ -n "${E2E_WATCHDOG:-}" ]] && kill "$E2E_WATCHDOG" 2>/dev/null
  e2e_tmux kill-server 2>/dev/null || true
  rm -rf "$E2E_SCRATCH"
}
trap e2e_cleanup EXIT
trap 'echo "$E2E_NAME: timed out" >&2; exit 124' TERM
# The watchdog takes its sleep down with it when stopped, so no sleep outlives the script.
(
  trap 'kill "$sleeper" 2>/dev/null; exit 0' TERM
  sleep "${E2E_TIMEOUT:-150}" &
  sleeper=$!
  wait "$sleeper" && kill -TERM $$ 2>/dev/null
) </dev/null >/dev/null 2>&1 &
E2E_WATCHDOG=$!

# Fails the script with a message.
e2e_fail() {
  echo "$E2E_NAME: FAIL: $*" >&2
  echo "--- screen:" >&2
  e2e_tmux capture-pane -p -t e2e >&2 2>/dev/null || true
  exit 1
}

cp "$E2E_EXAMPLE" "$E2E_FILE"
cp "$E2E_EXAMPLE" "$E2E_SCRATCH/original.dta"
# The pane's command runs through bash, not the user's login shell, which may be nologin.
cat >"$E2E_SCRATCH/tmux.conf" <<'CONF'
set -g default-shell /bin/bash
set -g default-terminal tmux-256color
set -g status off
set -g history-limit 100
CONF

# Starts the pane (80x25, or E2E_COLUMNS x E2E_ROWS) with a shell whose prompt is "$ ", in the
# scratch directory, with TERM=$E2E_TERM (tmux-256color unless set); extra words are more
# environment for the shell, such as a locale.
e2e_start_shell() {
  e2e_tmux -f "$E2E_SCRATCH/tmux.conf" new-session -d -s e2e -x "${E2E_COLUMNS:-80}" \
    -y "${E2E_ROWS:-25}" -c "$E2E_SCRATCH" \
    "env -i HOME='$E2E_SCRATCH' PATH=/usr/bin:/bin TERM=${E2E_TERM:-tmux-256color} LC_ALL=C.UTF-8 PS1='\$ ' HISTFILE= LSAN_OPTIONS=suppressions='$E2E_LSAN_SUPP' $* bash --norc --noprofile -i"
  e2e_wait_text '^\$' || e2e_fail "no shell prompt"
}

# Replaces the pane by a new one from e2e_start_shell (same server; new size and TERM as set).
e2e_restart_shell() {
  e2e_tmux rename-session -t e2e e2e-old
  e2e_start_shell "$@"
  e2e_tmux kill-session -t e2e-old
}

# Types a command line into the pane's shell and presses Enter.
e2e_command() {
  e2e_tmux send-keys -t e2e -l "$1"
  e2e_tmux send-keys -t e2e Enter
}

# Starts dirirude from the shell (extra words go before it, such as NO_COLOR=1); its exit code
# lands in $E2E_SCRATCH/rc.
e2e_run() {
  rm -f "$E2E_SCRATCH/rc"
  e2e_command "$* '$E2E_BIN'; echo \$? >rc"
}

# Clears the pane and waits for the shell's prompt; the argument names the step for a failure.
e2e_clear() {
  e2e_command 'clear'
  e2e_wait_text '^\$ *$' || e2e_fail "${1:-clear}: no shell prompt after clear"
}

# Asks the pane's shell for its terminal modes and checks that icanon and echo are back; the
# argument names the step for a failure.
e2e_expect_sane_terminal() {
  rm -f "$E2E_SCRATCH/modes"
  e2e_command "stty -a | tr ' ;' '\\n\\n' | grep -xE 'icanon|echo' | paste -sd, - >modes"
  local deadline=$((SECONDS + E2E_STEP_TIMEOUT))
  until [[ -s "$E2E_SCRATCH/modes" ]] || ((SECONDS > deadline)); do sleep 0.05; done
  [[ $(cat "$E2E_SCRATCH/modes" 2>/dev/null) == "icanon,echo" ]] ||
    e2e_fail "$1: terminal modes not restored: $(cat "$E2E_SCRATCH/modes" 2>/dev/null)"
}

# The pane as text, one line per row, trailing blanks cut.
e2e_screen() { e2e_tmux capture-pane -p -t e2e; }

# True when grep read the file and found no byte the Perl pattern matches (a grep that fails
# to run is no proof).
e2e_lacks_bytes() {
  local status=0
  LC_ALL=C grep -qP -- "$1" "$2" || status=$?
  ((status == 1))
}

# Waits until a row of the pane matches the extended regular expression. (The pane is read
# whole before it is matched: under pipefail, grep -q ending the pipe early would make the
# writer's SIGPIPE the pipe's result.)
e2e_wait_text() {
  local deadline=$((SECONDS + E2E_STEP_TIMEOUT))
  while ((SECONDS < deadline)); do
    grep -qE -- "$1" <<<"$(e2e_screen)" && return 0
    sleep 0.05
  done
  return 1
}

# Waits until the pane's cursor stands at a 0-based column and row.
e2e_wait_cursor() {
  local deadline=$((SECONDS + E2E_STEP_TIMEOUT)) at=""
  while ((SECONDS < deadline)); do
    at=$(e2e_tmux display-message -p -t e2e '#{cursor_x} #{cursor_y}')
    [[ "$at" == "$1 $2" ]] && return 0
    sleep 0.05
  done
  echo "$E2E_NAME: cursor at $at, expected $1 $2" >&2
  return 1
}

# Waits until the pane's shell waits at its prompt: the cursor just after a "$ " that is alone
# on its row. The shell writes the prompt after everything the program wrote, so the pane then
# shows the program's last output too.
e2e_wait_prompt() {
  local deadline=$((SECONDS + E2E_STEP_TIMEOUT)) at
  while ((SECONDS < deadline)); do
    at=$(e2e_tmux display-message -p -t e2e '#{cursor_x} #{cursor_y}')
    [[ ${at% *} == 2 && $(e2e_tmux capture-pane -p -t e2e -S "${at#* }" -E "${at#* }") == '$' ]] &&
      return 0
    sleep 0.05
  done
  return 1
}

# Waits for the program to end and prints its exit code, once the shell it ran from shows its
# prompt again (the exit code is written before the prompt, which follows the program's last
# output: the pane is complete only then).
e2e_wait_exit() {
  local deadline=$((SECONDS + E2E_STEP_TIMEOUT)) rc=""
  until [[ -s "$E2E_SCRATCH/rc" ]]; do
    ((SECONDS < deadline)) || e2e_fail "the program did not end"
    sleep 0.05
  done
  rc=$(cat "$E2E_SCRATCH/rc")
  e2e_wait_prompt || e2e_fail "no shell prompt after the program ended with exit code $rc"
  echo "$rc"
}

# Sends keys by tmux key name, one at a time.
e2e_keys() { local k; for k in "$@"; do e2e_tmux send-keys -t e2e "$k"; done; }

# Sends a text literally (as a terminal paste would).
e2e_type() { e2e_tmux send-keys -t e2e -l "$1"; }

# Compares the pane with a golden screen; row 1 of a golden may be "<banner>", which stands for
# the program's banner: DIRIRUDE v5.5 and the date 30/6-1991.
e2e_golden() {
  local name=$1 actual="$E2E_SCRATCH/$1.actual"
  e2e_screen | sed -e '1{/^DIRIRUDE v5\.5 .*30\/6-1991/s/.*/<banner>/}' >"$actual"
  # capture-pane gives every row of the pane; the goldens end at their last line.
  if [[ "${UPDATE_GOLDENS:-}" == 1 ]]; then
    cp "$actual" "$E2E_GOLDEN/$name.txt"
    return 0
  fi
  diff -u "$E2E_GOLDEN/$name.txt" "$actual" >&2 || e2e_fail "screen differs from golden $name"
}

# The SGR parameters in force where a text first appears on a 1-based row (capture-pane -e),
# one per line: those set since the last reset before it.
e2e_sgr_at() {
  local line prefix
  line=$(e2e_tmux capture-pane -e -p -t e2e -S $(($1 - 1)) -E $(($1 - 1)))
  [[ "$line" == *"$2"* ]] || { echo "none"; return 0; }
  prefix=${line%%"$2"*}
  { grep -oE $'\e\\[[0-9;]*m' <<<"$prefix" || true; } | sed -E $'s/^\e\\[//; s/m$//; s/^$/0/' |
    tr ';' '\n' | awk '$0 == "0" || $0 == "" { n = 0; next } { p[n++] = $0 } END { for (i = 0; i < n; i++) print p[i] }'
}

# The bytes of a file from an offset, as hex pairs separated by blanks.
e2e_bytes() { od -An -v -tx1 -j "$2" -N "$3" "$1" | tr -s ' \n' ' ' | sed 's/^ //;s/ $//'; }

# Writes bytes (printf escapes) into a file at an offset, keeping its length.
e2e_patch() { printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }

# A text buffer of n + 1 bytes as a passed-through field leaves it: the text, a NUL, blanks up
# to byte n - 1, a NUL (printf escapes; the text must be given as printf escapes too).
e2e_text_field() {
  local text=$1 length=$2 n=$3 out i
  out="$text"
  if ((length < n)); then
    out+='\0'
    for ((i = length + 1; i < n; i++)); do out+=' '; done
  fi
  out+='\0'
  printf '%s' "$out"
}

# Passes the introduction and key-help pages, leaving the program on edit page 1.
e2e_to_page1() {
  e2e_wait_text 'Trykk en tast' || e2e_fail "no introduction page"
  e2e_keys Space
  e2e_wait_text 'Følgende taster' || e2e_fail "no key-help page"
  e2e_keys Space
  e2e_wait_text 'Skrivernavn:' || e2e_fail "no page 1"
  e2e_wait_cursor 18 2 || e2e_fail "page 1 does not start on the printer name"
}

# Leaves with Esc and expects the program to end with exit code 0 and the file (KVIL.DTA unless
# given, compared with a copy, original.dta unless given) as it was; the first argument names
# the step for a failure.
e2e_leave_unchanged() {
  local rc
  e2e_keys Escape
  rc=$(e2e_wait_exit)
  [[ "$rc" == 0 ]] || e2e_fail "$1: exit code $rc after ESC"
  cmp -s "${2:-$E2E_SCRATCH/original.dta}" "${3:-$E2E_FILE}" || e2e_fail "$1: ESC changed the file"
}

# Saves from edit page 1: PgDn to page 2, PgDn again, and expects the program to end with exit
# code 0; the argument names the step for a failure.
e2e_save_from_page1() {
  local rc
  e2e_keys NPage
  e2e_wait_text 'Standard font, nr:' || e2e_fail "$1: page 2 not shown"
  e2e_keys NPage
  rc=$(e2e_wait_exit)
  [[ "$rc" == 0 ]] || e2e_fail "$1: exit code $rc"
}

# The control bytes of a captured output file that stand outside every ESC sequence (CSI, OSC,
# two-byte) the host sends, as od shows them, "" when none. CR, LF, BS and the bell are the
# host's own; the attribute reset of some terminal types is ESC [m SI, so an SI counts only
# right after it.
e2e_stray_controls() {
  LC_ALL=C sed -E $'s/\e\\[[0-9;]*m\x0f//g; s/\e\\[[0-9;?<=>!]*[ -\\/]*[@-~]//g; s/\e\\][^\a\e]*(\a|\e\\\\)//g; s/\e[()][0-9A-Za-z]//g; s/\e[=>78cDEHMNOZ]//g' \
    "$1" | LC_ALL=C tr -d '\r\n\b\a' | LC_ALL=C tr -dc '\000-\037\177' | od -An -c | tr -s ' \n' ' '
}
