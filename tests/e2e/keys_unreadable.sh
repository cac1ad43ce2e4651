# An input that cannot be read: the program started with its standard input open for writing
# only (0>/dev/tty) ends at once as a hangup does (exit code 129), with the terminal's modes as
# they were and the file untouched; it never spins. Its CPU time is printed as a figure: from
# /proc while it still runs (it must not), and in total from time(1).
source "$(dirname "$0")/lib/e2e.bash" "$@"

e2e_start_shell
printf '#!/bin/sh\necho $$ >pid\nexec "$1" 0>/dev/tty\n' >"$E2E_SCRATCH/start"
timed=""
[[ -x /usr/bin/time ]] && timed="/usr/bin/time -f '%U %S' -o cpu"
e2e_command "stty -g >modes.before; $timed sh ./start '$E2E_BIN'; echo \$? >rc; stty -g >modes.after"

# CPU ticks (user + system) of a running process.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo gone; }

deadline=$((SECONDS + 2))
while [[ ! -s "$E2E_SCRATCH/rc" ]] && ((SECONDS < deadline)); do sleep 0.05; done
if [[ ! -s "$E2E_SCRATCH/rc" ]]; then
  pid=$(cat "$E2E_SCRATCH/pid")
  e2e_tmux send-keys -t e2e x  # the old failure spun from the first key on
  first=$(ticks "$pid")
  sleep 1
  echo "$E2E_NAME: still running after 2 s; CPU ticks in 1 s after a key: $first -> $(ticks "$pid")"
fi
rc=$(e2e_wait_exit)
[[ "$rc" == 129 ]] || e2e_fail "exit code $rc, expected 129 (as a hangup)"
e2e_wait_text '^\$' || e2e_fail "no shell prompt after the end"
deadline=$((SECONDS + 5))
while [[ ! -s "$E2E_SCRATCH/modes.after" ]] && ((SECONDS < deadline)); do sleep 0.05; done
cmp -s "$E2E_SCRATCH/modes.before" "$E2E_SCRATCH/modes.after" ||
  e2e_fail "terminal modes changed: $(cat "$E2E_SCRATCH/modes.before") -> $(cat "$E2E_SCRATCH/modes.after")"
cmp "$E2E_SCRATCH/original.dta" "$E2E_FILE" || e2e_fail "the file changed"
[[ -s "$E2E_SCRATCH/cpu" ]] && echo "$E2E_NAME: CPU seconds (user system): $(cat "$E2E_SCRATCH/cpu")"
echo "$E2E_NAME: ok"
