# Signals from outside during page 1 (after a change). Every signal whose default ends the
# process (SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU, SIGXFSZ, SIGSEGV and
# SIGABRT sent by kill) ends the program with 128 + the signal's number and leaves the final screen: page 1
# in the terminal's own colours with the shell prompt below its last text; each leaves the file
# byte for byte as it was and the terminal in its own modes (stty shows icanon and echo again).
# SIGTSTP stops the program with the terminal restored, SIGSTOP stops it as it is; after
# SIGCONT (the shell's fg) raw mode is back, the page redrawn, and editing goes on where it was.
# A signal during a save (SIGTERM, and the fault signals sent by kill) waits until the record
# is written whole; "Lagrer endringer." shows while the save waits, keys typed meanwhile never
# reach the shell, and no temporary is left.
source "$(dirname "$0")/lib/e2e.bash" "$@"

e2e_start_shell
shell_pid=$(e2e_tmux display-message -p -t e2e '#{pane_pid}')

# Starts the program, makes a change on page 1 and prints the program's process id.
start_and_change() {
  e2e_run
  e2e_to_page1
  e2e_type 'Endret'
  e2e_wait_text 'EndretEpson' || e2e_fail "typing not shown"
  pgrep -P "$shell_pid" -x dirirude || e2e_fail "dirirude not found under the shell"
}

for signal in TERM HUP INT QUIT USR1 ALRM XCPU XFSZ SEGV ABRT; do
  pid=$(start_and_change)
  kill -s "$signal" "$pid"
  rc=$(e2e_wait_exit)
  expected=$((128 + $(kill -l "$signal")))
  [[ "$rc" == "$expected" ]] || e2e_fail "SIG$signal: exit code $rc, expected $expected"
  cmp "$E2E_SCRATCH/original.dta" "$E2E_FILE" || e2e_fail "SIG$signal changed the file"
  if [[ $signal != ABRT ]]; then
    # The final screen: page 1 stays, the prompt below its last text (row 23), no colours.
    e2e_wait_cursor 2 23 || e2e_fail "SIG$signal: the prompt is not below the page"
    [[ $(e2e_screen | sed -n 3p) == '   Skrivernavn:   EndretEpson'* ]] || e2e_fail "SIG$signal: page 1 gone"
    screen_e=$(e2e_tmux capture-pane -e -p -t e2e) || e2e_fail "SIG$signal: the final screen cannot be read"
    if grep -qE $'\e\\[[0-9;]*(3[0-7]|4[0-7]|9[0-7]|38|48)[;m]' <<<"$screen_e"; then
      e2e_fail "SIG$signal: colours left on the final screen"
    fi
  fi
  e2e_expect_sane_terminal "SIG$signal"
  e2e_clear "SIG$signal"
done

# Stops the program with a signal after a change, and continues it: the shell reports the
# stopped job and has its own modes back; after fg (on a cleared pane) raw mode is back, the
# page redrawn, editing goes on with the letter typed, and ESC abandons.
stop_and_continue() {
  local signal=$1 letter=$2 pid
  pid=$(start_and_change)
  kill -s "$signal" "$pid"
  e2e_wait_text 'Stopped' || e2e_fail "SIG$signal: the shell did not see the program stop"
  [[ $(ps -o stat= -p "$pid") == T* ]] || e2e_fail "SIG$signal: the program is not stopped"
  e2e_expect_sane_terminal "SIG$signal"
  e2e_command 'clear; fg >/dev/null'
  e2e_wait_text '^   Skrivernavn:   EndretEpson' || e2e_fail "SIG$signal: page 1 not redrawn after fg"
  e2e_type "$letter"
  e2e_wait_text "Endret${letter}Epson" ||
    e2e_fail "SIG$signal: editing does not go on after fg (raw mode not back)"
  e2e_keys Escape
  e2e_wait_text '^Avbrutt av bruker' || e2e_fail "SIG$signal: ESC did not abandon after fg"
  cmp "$E2E_SCRATCH/original.dta" "$E2E_FILE" || e2e_fail "SIG$signal: stop and continue changed the file"
  e2e_expect_sane_terminal "SIG$signal, after fg"
  e2e_clear "SIG$signal"
}

# SIGTSTP: the host restores the terminal and stops; SIGSTOP from outside stops it as it is,
# and the host takes raw mode back and redraws on SIGCONT.
stop_and_continue TSTP X
stop_and_continue STOP Y

# A signal while the record is being saved (fsync held up by strace for a second): the signal
# waits until the save is done and takes effect right after it, so the file is the new record
# whole, no temporary is left, and the program ends with 128 + the signal's number. The fault
# signals count as any other when another process sends them. "Lagrer endringer." is on the
# screen while the save waits, and a command line typed meanwhile is dropped, not run by the
# shell after the end.
# (LeakSanitizer cannot work under ptrace; the sanitizer build's leak check is left out here.)
for signal in TERM SEGV ILL TRAP BUS FPE SYS XFSZ; do
  cp "$E2E_SCRATCH/original.dta" "$E2E_FILE"
  e2e_run "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null -e inject=fsync:delay_enter=1000000"
  e2e_to_page1
  e2e_type 'Lagret'
  e2e_wait_text 'LagretEpson' || e2e_fail "SIG$signal: typing not shown"
  e2e_keys PgDn
  e2e_wait_text '^  1 Navn:' || e2e_fail "SIG$signal: page 2 not shown"
  e2e_keys PgDn
  e2e_wait_text '^Lagrer endringer' || e2e_fail "SIG$signal: \"Lagrer endringer.\" not shown while saving"
  e2e_type "touch leaked-$signal"
  e2e_keys Enter
  tracer=$(pgrep -P "$shell_pid" -x strace) || e2e_fail "SIG$signal: strace not found under the shell"
  pid=$(pgrep -P "$tracer" -x dirirude) || e2e_fail "SIG$signal: dirirude not found while saving"
  kill -s "$signal" "$pid"
  rc=$(e2e_wait_exit)
  expected=$((128 + $(kill -l "$signal")))
  [[ "$rc" == "$expected" ]] || e2e_fail "SIG$signal while saving: exit code $rc, expected $expected after the save"
  [[ $(stat -c %s "$E2E_FILE") == 1648 ]] || e2e_fail "SIG$signal while saving: not one whole record"
  grep -q 'LagretEpson' "$E2E_FILE" || e2e_fail "SIG$signal while saving: the new record is not there"
  stray=$(find "$E2E_SCRATCH" -maxdepth 1 -name 'KVIL.DTA?*')
  [[ -z "$stray" ]] || e2e_fail "SIG$signal while saving left $stray"
  e2e_expect_sane_terminal "SIG$signal while saving"
  [[ ! -e "$E2E_SCRATCH/leaked-$signal" ]] || e2e_fail "SIG$signal: keys typed during the save reached the shell"
  e2e_clear "SIG$signal while saving"
done
# A file-size limit (ulimit -f 1: 1024 bytes) stops the new file short: the SIGXFSZ the system
# sends for it ends nothing, the write fails, and the program gives the write message with the
# old file byte for byte and no temporary left.
cp "$E2E_SCRATCH/original.dta" "$E2E_FILE"
rm -f "$E2E_SCRATCH/rc"
e2e_command "(ulimit -f 1; exec '$E2E_BIN'); echo \$? >rc"
e2e_to_page1
e2e_type 'Stor'
e2e_wait_text 'StorEpson' || e2e_fail "size limit: typing not shown"
e2e_keys NPage
e2e_wait_text 'Standard font, nr:' || e2e_fail "size limit: page 2 not shown"
e2e_keys NPage
rc=$(e2e_wait_exit)
[[ "$rc" == 255 ]] || e2e_fail "size limit: exit code $rc, expected 255"
e2e_wait_text '^Feil under skriving til skriverdatafilen KVIL.DTA' || e2e_fail "size limit: no write message"
cmp -s "$E2E_SCRATCH/original.dta" "$E2E_FILE" || e2e_fail "size limit: the old file changed"
stray=$(find "$E2E_SCRATCH" -maxdepth 1 -name 'KVIL.DTA?*')
[[ -z "$stray" ]] || e2e_fail "size limit left $stray"
e2e_expect_sane_terminal "size limit"
echo "$E2E_NAME: ok"
