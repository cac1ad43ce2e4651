# A printer name holding escape sequences that would clear a terminal or switch it to line
# graphics, shift-out/shift-in, other control bytes, DEL, and bytes that are C1 controls on
# some terminals (9Bh CSI, 90h DCS): every byte shows as its PC glyph, nothing acts on the
# terminal, and the rest of the page stays where it belongs. (CR, LF, BEL and BS are left out:
# the console acts on them itself, as on a PC.)
source "$(dirname "$0")/lib/e2e.bash" "$@"

e2e_patch "$E2E_FILE" 21 'A\033[2J\033(0q\016\017\001\032\233\220\177B\0'
cp "$E2E_FILE" "$E2E_SCRATCH/original.dta"
e2e_start_shell
e2e_run
e2e_to_page1
e2e_wait_text '^   Skrivernavn:   A←\[2J←\(0q♫☼☺→øÉ⌂B *$' || e2e_fail "control bytes not shown as glyphs"
e2e_wait_text '^   Toppmarg     :   3 ' || e2e_fail "page 1 damaged"
[[ $(e2e_screen | sed -n 1p) == DIRIRUDE* ]] || e2e_fail "banner gone"
e2e_leave_unchanged "control bytes"
echo "$E2E_NAME: ok"
