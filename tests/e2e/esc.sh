# ESC abandons the run: after changes on page 1 and page 2 (ESC on page 2), and on page 1
# itself. The file stays byte for byte as it was, the outcome screen shows "Avbrutt av bruker."
# with the prompt below it, and the exit code is 0.
source "$(dirname "$0")/lib/e2e.bash" "$@"

e2e_start_shell
e2e_run
e2e_to_page1
e2e_type 'Endret'
e2e_wait_text 'Skrivernavn:   EndretEpson' || e2e_fail "typing not shown"
e2e_keys NPage
e2e_wait_text 'Standard font, nr:' || e2e_fail "no page 2"
e2e_type 'X'
e2e_wait_text 'Navn: XPica' || e2e_fail "typing on page 2 not shown"
e2e_leave_unchanged "page 2"
e2e_golden aborted

e2e_run
e2e_to_page1
e2e_keys C-y Down Down
e2e_wait_cursor 18 5 || e2e_fail "Down did not reach the bottom margin"
e2e_type '77'
e2e_leave_unchanged "page 1"
e2e_golden aborted
echo "$E2E_NAME: ok"
