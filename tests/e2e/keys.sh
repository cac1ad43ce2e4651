# Every key of the terminal key table reaches the program as its PC key, seen through the
# printer-name field on page 1 (columns 19-48 of row 3; 0-based cursor column 18, row 2):
# the editing keys edit, the moving keys move, and every extended key that a text field does
# not use (function keys with Shift, Ctrl and Alt, Alt-letters, Shift-Tab, PgUp) ends the
# field, which the form opens again with the cursor on its first cell. A key that went missing
# would leave the cursor where it was; one taken for Esc would end the run. Then, on page 2,
# Alt with keys that have no Alt form on a PC and sequences the program does not know: none of
# them may abandon the run or leave a character behind, so the edits of both pages are saved.
source "$(dirname "$0")/lib/e2e.bash" "$@"
source "$(dirname "$0")/lib/keys.bash"

name_row() { e2e_screen | sed -n 3p; }
expect_name() {
  local pattern="^   Skrivernavn:   $1 *\$"
  [[ -n "$1" ]] || pattern='^   Skrivernavn: *$'
  e2e_wait_text "$pattern" || e2e_fail "$2: name is '$(name_row)', expected '$1'"
}

e2e_start_shell
e2e_run
e2e_to_page1
# "Epson FX-80 kompatibel" is 22 characters: End puts the cursor on column 18 + 22.
e2e_keys End;   e2e_wait_cursor 40 2 || e2e_fail End
e2e_keys Home;  e2e_wait_cursor 18 2 || e2e_fail Home
e2e_keys Right; e2e_wait_cursor 19 2 || e2e_fail Right
e2e_keys Left;  e2e_wait_cursor 18 2 || e2e_fail Left

unused=(F1 F2 F3 F4 F5 F6 F7 F8 F9 F10
        S-F1 S-F2 S-F3 S-F4 S-F5 S-F6 S-F7 S-F8 S-F9 S-F10
        C-F1 C-F2 C-F3 C-F4 C-F5 C-F6 C-F7 C-F8 C-F9 C-F10
        M-F1 M-F2 M-F3 M-F4 M-F5 M-F6 M-F7 M-F8 M-F9 M-F10
        M-a M-x M-z BTab PPage)
for key in "${unused[@]}"; do
  e2e_keys End
  e2e_wait_cursor 40 2 || e2e_fail "End before $key"
  e2e_keys "$key"
  e2e_wait_cursor 18 2 || e2e_fail "$key did not reach the program as an extended key"
done
expect_name 'Epson FX-80 kompatibel' "extended keys"

e2e_keys DC;     expect_name 'pson FX-80 kompatibel' Del
e2e_keys End BSpace; expect_name 'pson FX-80 kompatibe' Backspace
e2e_keys Home IC
e2e_type 'XY'
expect_name 'XYon FX-80 kompatibe' "Ins (replace mode)"
e2e_keys IC
e2e_type 'Z'
expect_name 'XYZon FX-80 kompatibe' "Ins again (insert mode)"
e2e_keys Tab C-c
expect_name 'XYZ○♥on FX-80 kompatibe' "Tab and Ctrl-C as characters"
e2e_type 'æøåÆØÅ€'  # € is not in code page 865: dropped
expect_name 'XYZ○♥æøåÆØÅon FX-80 kompatibe' "UTF-8 letters"
e2e_keys C-y
e2e_wait_cursor 18 2 || e2e_fail Ctrl-Y
expect_name '' Ctrl-Y

e2e_keys Enter; e2e_wait_cursor 18 4 || e2e_fail "Enter to the top margin"
e2e_keys Down;  e2e_wait_cursor 18 5 || e2e_fail "Down to the bottom margin"
e2e_keys Up;    e2e_wait_cursor 18 4 || e2e_fail "Up to the top margin"
e2e_keys PPage; e2e_wait_cursor 18 2 || e2e_fail "PgUp to the first field"
keys_send_hex 1b 4f 4d; e2e_wait_cursor 18 4 || e2e_fail "keypad Enter (ESC O M)"
e2e_keys PPage; e2e_wait_cursor 18 2 || e2e_fail "PgUp back to the first field"
e2e_keys NPage
e2e_wait_text 'Standard font, nr:' || e2e_fail "PgDn did not accept page 1"
e2e_wait_cursor 10 2 || e2e_fail "page 2 does not start on font 1's name"

# "Pica 10 tegn/tomme" is 18 characters: End puts the cursor on column 10 + 18.
# (Alt-Esc is not among them: its ESC ESC is Esc Esc, two Esc keys.)
hostile=(M-Enter M-BSpace M-1 M-. M-Tab M-[ C-M-a)
for key in "${hostile[@]}"; do
  e2e_keys "$key" End
  e2e_wait_cursor 28 2 || e2e_fail "$key"
done
sequences=('1b c3 a6'                   # M-æ
           '1b 5b 39 39 7e'             # ESC [ 9 9 ~
           '1b 5b 31 31 7e'             # ESC [ 1 1 ~ (F1)
           '1b 5b 49' '1b 5b 4f'        # focus in and out
           '1b 5b 3c 30 3b 35 3b 35 4d' # SGR mouse
           '1b 5b 32 30 30 7e 1b 5b 32 30 31 7e'  # an empty paste
           '1b 5d 30 3b 74 07'          # OSC
           '1b 4f 46')                  # ESC O F: End
for seq in "${sequences[@]}"; do
  keys_send_hex $seq
  e2e_keys End
  e2e_wait_cursor 28 2 || e2e_fail "bytes $seq"
done
e2e_wait_text '^  1 Navn: Pica 10 tegn/tomme  +TPL' || e2e_fail "font 1's name changed"
e2e_keys NPage
keys_expect_names "$E2E_SCRATCH/expected.dta" '' 0 'Pica 10 tegn/tomme' 18
keys_expect_saved "$E2E_SCRATCH/expected.dta" "after Alt keys and unknown sequences"
echo "$E2E_NAME: ok"
