# Typing and pasting into the fields. A paste stays in its field: behind a name with 8 places
# left, "Hei på deg" fills them and the rest is dropped, the top margin untouched. Sixty
# characters typed at once into a code field arrive whole although the PC's key ring holds 15
# keys, and move on to the next field from the last cell; a bracketed paste of sixty fills its
# field and stays there. A pasted name with a line break at its end stays in its field. A 110 KB
# paste on page 1 is dropped whole: the screen stays as it was, nothing is saved, and keys
# still work after it. Under screen, rxvt-unicode-256color, xterm-kitty and vt100, whose entries
# name no bracketed paste, a paste is bracketed all the same and stays in its field.
source "$(dirname "$0")/lib/e2e.bash" "$@"
source "$(dirname "$0")/lib/keys.bash"

code='<27>R<0>ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz'
pasted='<27>P<1>abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ'
((${#code} == 60 && ${#pasted} == 60)) || e2e_fail "test texts are not 60 characters"
printf 'Testskriver\n' >"$E2E_SCRATCH/name.txt"
printf 'Hei p\303\245 deg' >"$E2E_SCRATCH/short.txt"
printf '%s' "$pasted" >"$E2E_SCRATCH/code.txt"
for ((i = 0; i < 4000; i++)); do echo "Lorem ipsum dolor sit amet, $i"; done >"$E2E_SCRATCH/big.txt"
truncate -s $((110 * 1024)) "$E2E_SCRATCH/big.txt"

# Pastes the short text at the end of the printer's name on page 1: it is kept whole in that
# field, the cursor stands behind it, and the margins are as they were. $1 starts each message.
short_paste_stays() {
  local margins
  margins=$(e2e_screen | sed -n 5,8p)
  e2e_keys End
  keys_paste_file "$E2E_SCRATCH/short.txt"
  e2e_wait_text '^   Skrivernavn:   Epson FX-80 kompatibelHei på d$' ||
    e2e_fail "${1}the short paste was not kept"
  e2e_wait_cursor 47 2 || e2e_fail "${1}the short paste left the name field"
  [[ "$(e2e_screen | sed -n 5,8p)" == "$margins" ]] ||
    e2e_fail "${1}the short paste changed a margin"
}

e2e_start_shell
e2e_run
e2e_to_page1
short_paste_stays ""
e2e_keys C-y
keys_paste_file "$E2E_SCRATCH/name.txt"
e2e_wait_text '^   Skrivernavn:   Testskriver *$' || e2e_fail "pasted name not shown"
e2e_wait_cursor 29 2 || e2e_fail "the line break of the pasted name moved the cursor on"
e2e_type 'X'
e2e_wait_text '^   Skrivernavn:   TestskriverX *$' || e2e_fail "typing after the paste"

e2e_keys Down Down Down Down Down Down  # name to margins and tab size, then "amr. tegnsett:"
e2e_wait_cursor 19 12 || e2e_fail "Down did not reach the code field"
e2e_keys C-y
e2e_type "$code"
e2e_wait_cursor 19 13 || e2e_fail "the full field did not move on to the next code"
e2e_wait_text "^   amr\\. tegnsett:  $code\$" || e2e_fail "typed code not shown whole"
e2e_keys C-y
keys_paste_file "$E2E_SCRATCH/code.txt"
e2e_wait_cursor 78 13 || e2e_fail "the pasted code did not stay on its field's last cell"
e2e_wait_text "^   norsk tegnsett: *$pasted\$" || e2e_fail "pasted code not shown whole"

before=$(e2e_screen)
keys_paste_file "$E2E_SCRATCH/big.txt"
sleep 3  # longer than the decoder's pause for an unfinished paste
[[ "$(e2e_screen)" == "$before" ]] || e2e_fail "the 110 KB paste changed the screen"
e2e_wait_cursor 78 13 || e2e_fail "the 110 KB paste moved the cursor"
[[ ! -s "$E2E_SCRATCH/rc" ]] || e2e_fail "the program ended after the 110 KB paste"
cmp "$E2E_SCRATCH/original.dta" "$E2E_FILE" || e2e_fail "the 110 KB paste saved the file"
e2e_keys Down End  # behind "<27>@" in "resett skriver:"
e2e_wait_cursor 24 14 || e2e_fail "keys after the 110 KB paste"

e2e_save_from_page1 "after the pastes"
hex_of() { printf '%s\0' "$1" | od -An -v -tx1 | tr -s ' \n' ' ' | sed 's/^ //;s/ $//'; }
[[ $(e2e_bytes "$E2E_FILE" 1022 61) == "$(hex_of "$code")" ]] ||
  e2e_fail "saved typed code: $(e2e_bytes "$E2E_FILE" 1022 61)"
[[ $(e2e_bytes "$E2E_FILE" 1083 61) == "$(hex_of "$pasted")" ]] ||
  e2e_fail "saved pasted code: $(e2e_bytes "$E2E_FILE" 1083 61)"
[[ $(e2e_bytes "$E2E_FILE" 21 13) == "$(hex_of "TestskriverX")" ]] ||
  e2e_fail "saved name: $(e2e_bytes "$E2E_FILE" 21 13)"
[[ $(stat -c %s "$E2E_FILE") == 1648 ]] || e2e_fail "file length changed"
# Entries that name no bracketed paste (BE) but whose terminals take DEC private modes: the
# program asks for it all the same, so tmux brackets the paste (paste-buffer -p brackets only
# when asked), and it stays in its field.
for term in screen rxvt-unicode-256color xterm-kitty vt100; do
  if ! infocmp "$term" >/dev/null 2>&1; then
    echo "$E2E_NAME: $term: skipped: its terminfo entry is not installed"
    continue
  fi
  cp "$E2E_SCRATCH/original.dta" "$E2E_FILE"
  E2E_TERM=$term e2e_restart_shell
  e2e_run
  e2e_to_page1
  short_paste_stays "$term: "
  e2e_leave_unchanged "$term"
done
echo "$E2E_NAME: ok"
