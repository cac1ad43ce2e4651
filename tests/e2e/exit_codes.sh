# The ends a user sees from the shell: no KVIL.DTA anywhere gives the message below the banner
# and exit code 255, with the terminal restored; standard input or output not a terminal gives
# a message on standard error and a non-zero exit before anything is drawn.
source "$(dirname "$0")/lib/e2e.bash" "$@"

# Not a terminal: no tmux needed.
set +e
"$E2E_BIN" </dev/null >"$E2E_SCRATCH/out" 2>"$E2E_SCRATCH/err"
rc=$?
set -e
((rc != 0)) || e2e_fail "stdin not a terminal: exit code 0"
grep -q 'terminal' "$E2E_SCRATCH/err" || e2e_fail "stdin not a terminal: no message"
[[ ! -s "$E2E_SCRATCH/out" ]] || e2e_fail "stdin not a terminal: something was drawn"

e2e_start_shell
rm -f "$E2E_SCRATCH/rc"
e2e_command "'$E2E_BIN' >out 2>err; echo \$? >rc"
rc=$(e2e_wait_exit)
((rc != 0)) || e2e_fail "stdout not a terminal: exit code 0"
grep -q 'terminal' "$E2E_SCRATCH/err" || e2e_fail "stdout not a terminal: no message"
[[ ! -s "$E2E_SCRATCH/out" ]] || e2e_fail "stdout not a terminal: something was drawn"

rm "$E2E_FILE"
e2e_run
rc=$(e2e_wait_exit)
[[ "$rc" == 255 ]] || e2e_fail "missing file: exit code $rc, expected 255"
[[ $(e2e_screen | sed -n 2p) == 'Finner ikke skriverdatafilen KVIL.DTA.' ]] ||
  e2e_fail "missing file: message not on row 2"
e2e_wait_text '^\$' || e2e_fail "no prompt after exit 255"
e2e_expect_sane_terminal "after exit 255"
echo "$E2E_NAME: ok"
