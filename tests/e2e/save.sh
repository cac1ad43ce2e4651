# A full save run: the screens of every page against their goldens, the banner's colour and the
# edited field's reverse colours, ø æ å typed as UTF-8, the saved file byte for byte, the final
# screen with the shell prompt below the message, exit code 0.
source "$(dirname "$0")/lib/e2e.bash" "$@"

e2e_start_shell
e2e_run
e2e_wait_text 'Trykk en tast' || e2e_fail "no introduction page"
e2e_golden intro
# Mode 3: the banner is yellow (bright brown, 0Eh) on black; the prompt blinks (87h).
sgr=$(e2e_sgr_at 1 DIRIRUDE)
grep -qx 93 <<<"$sgr" && grep -qx 40 <<<"$sgr" || e2e_fail "banner not yellow on black:" $sgr
sgr=$(e2e_sgr_at 25 'Trykk en tast')
grep -qx 5 <<<"$sgr" && grep -qx 37 <<<"$sgr" || e2e_fail "prompt not blinking grey:" $sgr

e2e_keys Enter
e2e_wait_text 'Følgende taster' || e2e_fail "no key-help page"
e2e_golden help
e2e_keys Escape  # any key goes on, Esc included
e2e_wait_text 'Skrivernavn:' || e2e_fail "no page 1"
e2e_wait_cursor 18 2 || e2e_fail "page 1 does not start on the printer name"
e2e_golden page1
# The field being edited is black on light grey (70h); the labels are light grey on black.
sgr=$(e2e_sgr_at 3 Epson)
grep -qx 30 <<<"$sgr" && grep -qx 47 <<<"$sgr" || e2e_fail "edited field not black on grey:" $sgr
sgr=$(e2e_sgr_at 3 Skrivernavn)
grep -qx 37 <<<"$sgr" && grep -qx 40 <<<"$sgr" || e2e_fail "label not grey on black:" $sgr

e2e_keys C-y
e2e_type 'Testskriver øæå'
e2e_wait_text '^   Skrivernavn:   Testskriver øæå *$' || e2e_fail "typed name not shown"
e2e_keys NPage
e2e_wait_text 'Standard font, nr:' || e2e_fail "no page 2"
e2e_wait_cursor 10 2 || e2e_fail "page 2 does not start on the name of font 1"
e2e_golden page2
e2e_keys NPage
rc=$(e2e_wait_exit)
[[ "$rc" == 0 ]] || e2e_fail "exit code $rc, expected 0"
e2e_wait_cursor 2 5 || e2e_fail "the prompt is not on row 6 below the message"
e2e_golden saved

# Expected file: the example with the new printer name (ø æ å as 9Bh 91h 86h) and font 1's
# name passed through; every other byte as it was.
expected="$E2E_SCRATCH/expected.dta"
cp "$E2E_SCRATCH/original.dta" "$expected"
e2e_patch "$expected" 21 "$(e2e_text_field 'Testskriver \x9b\x91\x86' 15 30)"
e2e_patch "$expected" 60 "$(e2e_text_field 'Pica 10 tegn/tomme' 18 30)"
cmp "$expected" "$E2E_FILE" || e2e_fail "saved file differs: $(cmp -l "$expected" "$E2E_FILE" | head)"
[[ $(e2e_bytes "$E2E_FILE" 33 3) == "9b 91 86" ]] || e2e_fail "ø æ å not stored as 9B 91 86"
echo "$E2E_NAME: ok"
