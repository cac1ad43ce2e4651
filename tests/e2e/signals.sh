# SIGTERM, SIGHUP and SIGINT during page 1 (after a change): the program ends with 128 + the
# signal's number, the file stays byte for byte as it was, and the terminal is back in its own
# modes (stty shows icanon and echo again).
source "$(dirname "$0")/lib/e2e.bash" "$@"

e2e_start_shell
shell_pid=$(e2e_tmux display-message -p -t e2e '#{pane_pid}')
for signal in TERM HUP INT; do
  e2e_run
  e2e_to_page1
  e2e_type 'Endret'
  e2e_wait_text 'EndretEpson' || e2e_fail "typing not shown"
  pid=$(pgrep -P "$shell_pid" -x dirirude) || e2e_fail "dirirude not found under the shell"
  kill -s "$signal" "$pid"
  rc=$(e2e_wait_exit)
  expected=$((128 + $(kill -l "$signal")))
  [[ "$rc" == "$expected" ]] || e2e_fail "SIG$signal: exit code $rc, expected $expected"
  cmp "$E2E_SCRATCH/original.dta" "$E2E_FILE" || e2e_fail "SIG$signal changed the file"
  e2e_tmux send-keys -t e2e -l "stty -a | tr ' ;' '\\n\\n' | grep -xE 'icanon|echo' | paste -sd, - >modes"
  e2e_tmux send-keys -t e2e Enter
  deadline=$((SECONDS + 10))
  until [[ -s "$E2E_SCRATCH/modes" ]] || ((SECONDS > deadline)); do sleep 0.05; done
  [[ $(cat "$E2E_SCRATCH/modes" 2>/dev/null) == "icanon,echo" ]] ||
    e2e_fail "SIG$signal: terminal modes not restored: $(cat "$E2E_SCRATCH/modes" 2>/dev/null)"
  rm -f "$E2E_SCRATCH/modes"
done
echo "$E2E_NAME: ok"
