# Terminal sizes. 80x24 (the usual default): a 24-row view of the 25-row screen that keeps the
# cursor and the lowest text in sight; a whole run edits, saves and shows its outcome. 60x20:
# the Norwegian notice names the size needed and the key that leaves; that key (Esc) ends the
# program without saving. A resize while editing redraws the page exactly.
source "$(dirname "$0")/lib/e2e.bash" "$@"

# ---- 80x24: a whole run ----
E2E_ROWS=24 e2e_start_shell
e2e_run
# The introduction's lowest text is its prompt on row 25: the view starts at row 2.
e2e_wait_text '^ *Trykk en tast' || e2e_fail "80x24: no introduction prompt"
[[ $(e2e_screen | sed -n 24p) == *'Trykk en tast'* ]] || e2e_fail "80x24: the prompt is not on the last row"
diff <(sed -n 3,25p "$E2E_GOLDEN/intro.txt") <(e2e_screen | sed -n 2,24p) >&2 ||
  e2e_fail "80x24: the view is not rows 2-25 of the introduction"
e2e_keys Space
e2e_wait_text 'Følgende taster' || e2e_fail "80x24: no key-help page"
e2e_keys Space
e2e_wait_text 'Skrivernavn:' || e2e_fail "80x24: no page 1"
# Page 1's text ends on row 23: the whole page shows, banner included.
diff <(head -n 24 "$E2E_GOLDEN/page1.txt") <(e2e_screen | sed -e '1{/^DIRIRUDE v5\.5 .*30\/6-1991/s/.*/<banner>/}') >&2 ||
  e2e_fail "80x24: page 1 differs from its golden"
e2e_wait_cursor 18 2 || e2e_fail "80x24: page 1 does not start on the printer name"
e2e_keys C-y
e2e_type 'Liten skjerm'
e2e_wait_text '^   Skrivernavn:   Liten skjerm *$' || e2e_fail "80x24: typed name not shown"
e2e_save_from_page1 "80x24"
e2e_wait_text '^OK$' || e2e_fail "80x24: no outcome shown"
e2e_wait_cursor 2 5 || e2e_fail "80x24: the prompt is not below the message"
grep -q 'Liten skjerm' "$E2E_FILE" || e2e_fail "80x24: the name was not saved"
echo "$E2E_NAME: 80x24 run: ok"

# ---- 60x20: the notice and its way out ----
cp "$E2E_SCRATCH/original.dta" "$E2E_FILE"
E2E_COLUMNS=60 E2E_ROWS=20 e2e_restart_shell
e2e_run
e2e_wait_text '^Vinduet er for lite: 60x20\.$' || e2e_fail "60x20: no notice"
e2e_wait_text '^DIRIRUDE trenger minst 80x24\.$' || e2e_fail "60x20: the size needed is not named"
e2e_wait_text '^Esc avslutter uten å lagre\.$' || e2e_fail "60x20: the key that leaves is not named"
# Other keys do nothing while the screen cannot be seen: grown, the pane shows the
# introduction still, not the key-help page that a key would have brought.
e2e_keys Space Enter
# A resize that still leaves the screen too small: once its notice shows, the keys typed
# before it have been read under the notice too. Then the pane grows.
e2e_tmux resize-window -t e2e -x 61 -y 20
e2e_wait_text '^Vinduet er for lite: 61x20\.$' || e2e_fail "61x20: no notice after the keys"
e2e_tmux resize-window -t e2e -x 80 -y 25
e2e_wait_text 'Trykk en tast' || e2e_fail "60x20: no introduction after growing"
screen=$(e2e_screen) || e2e_fail "60x20: the pane cannot be read"
[[ $screen != *'Følgende taster'* ]] || e2e_fail "60x20: a key typed under the notice was taken"
[[ ! -s "$E2E_SCRATCH/rc" ]] || e2e_fail "60x20: a key other than Esc ended the program"
e2e_tmux resize-window -t e2e -x 60 -y 20
e2e_wait_text '^Vinduet er for lite: 60x20\.$' || e2e_fail "60x20: no notice after shrinking again"
e2e_leave_unchanged "60x20"
e2e_wait_text '^Avbrutt av bruker\.$' || e2e_fail "60x20: no message after leaving"
e2e_wait_cursor 2 4 || e2e_fail "60x20: the prompt is not below the message"
echo "$E2E_NAME: 60x20 notice: ok"

# ---- a resize while editing ----
e2e_restart_shell
e2e_run
e2e_to_page1
e2e_type 'Nytt'
e2e_wait_text '^   Skrivernavn:   NyttEpson' || e2e_fail "resize: typing not shown"
e2e_tmux resize-window -t e2e -x 50 -y 15
e2e_wait_text '^Vinduet er for lite: 50x15\.$' || e2e_fail "resize: no notice at 50x15"
e2e_tmux resize-window -t e2e -x 80 -y 25
e2e_wait_text '^   Skrivernavn:   NyttEpson' || e2e_fail "resize: page 1 not redrawn"
e2e_wait_cursor 22 2 || e2e_fail "resize: the cursor is not back in the field"
sed -e 's/^   Skrivernavn:   Epson/   Skrivernavn:   NyttEpson/' "$E2E_GOLDEN/page1.txt" >"$E2E_SCRATCH/page1-edited.txt"
diff "$E2E_SCRATCH/page1-edited.txt" <(e2e_screen | sed -e '1{/^DIRIRUDE v5\.5 .*30\/6-1991/s/.*/<banner>/}') >&2 ||
  e2e_fail "resize: page 1 not redrawn exactly"
e2e_leave_unchanged "resize"
echo "$E2E_NAME: ok"
