# Bad input around the terminal, on the real binary in a tmux pane.
#
# 1. Texts full of control bytes, escape sequences and bytes 80h-FFh: the raw stream that the
#    program writes to the terminal (tmux pipe-pane) holds none of the data's sequences (ESC
#    shows as the glyph "←", so the text "]0;pwned" may appear, but never after an ESC byte),
#    and once the host's own sequences are taken out no C0 byte is left but CR, LF, BS and BEL.
# 2. Standard input or output not a terminal: a message on standard error, a non-zero exit.
# 3. TERM unset, dumb (no cursor addressing) or unknown: refused before anything is drawn,
#    with a message naming the problem on standard error and a non-zero exit; the file never
#    touched. Too few file descriptors, too little memory, an over-long or malformed TERM: the
#    cause named, exit code 2.
# 4. A pane smaller than 80x24: the notice, then the page once the pane is large enough.
source "$(dirname "$0")/../e2e/lib/e2e.bash" "$@"

# ---- 1. data bytes never act on the terminal ----
# Printer name: ESC ] 0;pwned BEL, ESC [2J, BEL; reset code: every C0 byte but NUL, CR, LF;
# flush code: bytes 80h-9Fh (the C1 controls) and a few more above.
e2e_patch "$E2E_FILE" 21 '\033]0;pwned\007\033[2J\007X\0'
c0=""
for b in 1 2 3 4 5 6 7 8 9 11 12 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31; do
  c0+=$(printf '\\%03o' "$b")
done
e2e_patch "$E2E_FILE" 1146 "$c0\\0"
c1=""
for b in $(seq 128 159) 200 255; do c1+=$(printf '\\%03o' "$b"); done
e2e_patch "$E2E_FILE" 1581 "$c1\\0"
cp "$E2E_FILE" "$E2E_SCRATCH/original.dta"

raw="$E2E_SCRATCH/raw.out"
e2e_start_shell
e2e_tmux pipe-pane -t e2e -o "cat >>'$raw'"
e2e_run
e2e_to_page1
e2e_wait_text '^   resett skriver: ' || e2e_fail "page 1 not shown"
e2e_leave_unchanged "data bytes"
e2e_tmux pipe-pane -t e2e
[[ -s "$raw" ]] || e2e_fail "nothing captured from the pane"
grep -aq $'\e]0;pwned' "$raw" && e2e_fail "a title sequence from the data reached the terminal"
grep -aq $'\e\\[2J\a' "$raw" && e2e_fail "a clear sequence from the data reached the terminal"
# The program's own output: outside the host's own sequences no C0 byte may remain but CR, LF,
# BS and the bell.
left=$(e2e_stray_controls "$raw")
[[ -z "${left// /}" ]] || e2e_fail "control bytes outside the host's sequences: $left"
echo "$E2E_NAME: data bytes: ok"

# ---- 2. standard input or output not a terminal (outside tmux: nothing to draw on) ----
cd "$E2E_SCRATCH"
set +e
"$E2E_BIN" </dev/null >"$E2E_SCRATCH/out.txt" 2>"$E2E_SCRATCH/err.txt"
rc_in=$?
echo | "$E2E_BIN" 2>"$E2E_SCRATCH/err2.txt" | cat >/dev/null
rc_out=${PIPESTATUS[1]}
set -e
((rc_in != 0)) || e2e_fail "stdin not a terminal: exit code 0"
((rc_out != 0)) || e2e_fail "stdout not a terminal: exit code 0"
grep -q 'terminal' "$E2E_SCRATCH/err.txt" || e2e_fail "no message for stdin: $(cat "$E2E_SCRATCH/err.txt")"
grep -q 'terminal' "$E2E_SCRATCH/err2.txt" || e2e_fail "no message for stdout"
[[ ! -s "$E2E_SCRATCH/out.txt" ]] || e2e_fail "output written to a non-terminal"
cmp -s "$E2E_SCRATCH/original.dta" "$E2E_FILE" || e2e_fail "the file changed"
echo "$E2E_NAME: not a terminal: exit $rc_in and $rc_out, ok"

# ---- 3. TERM unset, dumb or unknown: refused before anything is drawn ----
declare -A reason=(["-u TERM"]='TERM|terminal' ["TERM=dumb"]='cannot place the cursor'
  ["TERM=no-such-terminal-xyz"]='no-such-terminal-xyz')
# Checks that a start refused for label drew nothing (the pane holds only the shell's prompt,
# the command line having cleared itself) and left the file as it was.
expect_refused_quietly() {
  local label=$1
  e2e_wait_text '^\$' || e2e_fail "$label: no prompt"
  [[ -z $(e2e_screen | grep -vE '^(\$ ?)?$') ]] || e2e_fail "$label: something was drawn"
  cmp -s "$E2E_SCRATCH/original.dta" "$E2E_FILE" || e2e_fail "$label: the file changed"
}

for term in "-u TERM" "TERM=dumb" "TERM=no-such-terminal-xyz"; do
  rm -f "$E2E_SCRATCH/rc" "$E2E_SCRATCH/err.txt"
  e2e_command "clear; env $term '$E2E_BIN' 2>err.txt; echo \$? >rc"
  rc=$(e2e_wait_exit)
  ((rc != 0)) || e2e_fail "$term: exit code 0"
  grep -qE "${reason[$term]}" "$E2E_SCRATCH/err.txt" ||
    e2e_fail "$term: exit $rc without the reason: $(cat "$E2E_SCRATCH/err.txt")"
  expect_refused_quietly "$term"
  echo "$E2E_NAME: env $term: exit $rc, $(head -c 80 "$E2E_SCRATCH/err.txt"), ok"
done

# Limits and TERM values that stop the start: too few file descriptors, too little memory, a
# TERM of 10,000 characters or with a slash or an escape in it; each names its own cause, with
# exit code 2 and nothing drawn. (The sanitizer build cannot start under a memory limit.)
declare -A cause=(["ulimit -n 4"]='too few file descriptors' ["ulimit -v 5000"]='not enough memory'
  ["ulimit -v 6000"]='not enough memory' ["ulimit -v 7000"]='not enough memory' ["export TERM=$(printf 'x%.0s' {1..10000})"]='unknown terminal type x{60}[.]{3}$'
  ["export TERM=../../etc/passwd"]='unknown terminal type [.][.]/[.][.]/etc/passwd$'
  ["export TERM=\$'xterm\\e[31m'"]='unknown terminal type xterm[?]\[31m$')
memory_checked=""
for limit in "${!cause[@]}"; do
  if [[ $limit == "ulimit -v"* ]] && grep -qa '__asan_init' "$E2E_BIN"; then continue; fi
  rm -f "$E2E_SCRATCH/rc" "$E2E_SCRATCH/err.txt"
  e2e_command "clear; (exec 2>err.txt; $limit; exec '$E2E_BIN'); echo \$? >rc"
  rc=$(e2e_wait_exit)
  # The smallest memory limits may stop the dynamic loader itself, before the program runs.
  if [[ $limit == "ulimit -v"* && $rc == 127 ]] && grep -q 'error while loading shared libraries' "$E2E_SCRATCH/err.txt"; then
    echo "$E2E_NAME: $limit: the loader could not map the libraries (exit 127), the program never ran"
    continue
  fi
  [[ $limit == "ulimit -v"* ]] && memory_checked=1
  [[ $rc == 2 ]] || e2e_fail "$limit: exit code $rc, expected 2: $(cat "$E2E_SCRATCH/err.txt")"
  grep -qE "^dirirude: ${cause[$limit]}" "$E2E_SCRATCH/err.txt" ||
    e2e_fail "${limit:0:40}: not the cause: $(head -c 200 "$E2E_SCRATCH/err.txt")"
  expect_refused_quietly "${limit:0:40}"
  echo "$E2E_NAME: ${limit:0:40}: exit $rc, $(head -c 100 "$E2E_SCRATCH/err.txt"), ok"
done
grep -qa '__asan_init' "$E2E_BIN" || [[ -n ${memory_checked:-} ]] ||
  e2e_fail "no memory limit reached the program"

# ---- 4. a pane smaller than 80x24 ----
e2e_tmux resize-window -t e2e -x 60 -y 20
e2e_run
e2e_wait_text '^Vinduet er for lite: 60x20' || e2e_fail "no notice on a 60x20 pane"
e2e_tmux resize-window -t e2e -x 80 -y 25
e2e_wait_text 'Trykk en tast' || e2e_fail "no introduction page after growing the pane"
e2e_keys Space Space Escape
rc=$(e2e_wait_exit)
[[ "$rc" == 0 ]] || e2e_fail "small pane: exit code $rc"
cmp -s "$E2E_SCRATCH/original.dta" "$E2E_FILE" || e2e_fail "small pane: the file changed"
echo "$E2E_NAME: small pane: ok"
echo "$E2E_NAME: ok"
