# A printer name holding ESC, BEL, CR, LF and an escape sequence that would clear a terminal:
# every byte shows as its PC glyph in the field, nothing acts on the terminal, and the rest of
# the page stays where it belongs.
source "$(dirname "$0")/lib/e2e.bash" "$@"

e2e_patch "$E2E_FILE" 21 'A\033[2J\033]0;x\007\015\012B\0'
cp "$E2E_FILE" "$E2E_SCRATCH/original.dta"
e2e_start_shell
e2e_run
e2e_to_page1
e2e_wait_text '^   Skrivernavn:   A←\[2J←\]0;x•♪◙B$' || e2e_fail "control bytes not shown as glyphs"
e2e_wait_text '^   Toppmarg     :   3 ' || e2e_fail "page 1 damaged"
[[ $(e2e_screen | sed -n 1p) == DIRIRUDE* ]] || e2e_fail "banner gone"
e2e_keys Escape
rc=$(e2e_wait_exit)
[[ "$rc" == 0 ]] || e2e_fail "exit code $rc"
cmp "$E2E_SCRATCH/original.dta" "$E2E_FILE" || e2e_fail "ESC changed the file"
echo "$E2E_NAME: ok"
