# The editing keys under four terminal types: Home, End, the arrows and PgDn edit both pages
# and save them with TERM=tmux-256color, xterm-256color, vt100 and ansi (which name neither
# End nor PgDn), whatever forms tmux sends for them; the saved bytes are checked.
source "$(dirname "$0")/lib/e2e.bash" "$@"
source "$(dirname "$0")/lib/keys.bash"

e2e_start_shell
for term in tmux-256color xterm-256color vt100 ansi; do
  cp "$E2E_SCRATCH/original.dta" "$E2E_FILE"
  e2e_run "TERM=$term"
  e2e_to_page1
  # "Epson FX-80 kompatibel" is 22 characters, in the field at column 18 of row 2.
  e2e_keys End;   e2e_wait_cursor 40 2 || e2e_fail "$term: End"
  e2e_type '!';   e2e_wait_cursor 41 2 || e2e_fail "$term: typing after End"
  e2e_keys Home;  e2e_wait_cursor 18 2 || e2e_fail "$term: Home"
  e2e_type '<';   e2e_wait_cursor 19 2 || e2e_fail "$term: typing after Home"
  e2e_keys Right Right; e2e_wait_cursor 21 2 || e2e_fail "$term: Right"
  e2e_keys Left;  e2e_wait_cursor 20 2 || e2e_fail "$term: Left"
  e2e_type '#'
  e2e_wait_text '^   Skrivernavn:   <E#pson FX-80 kompatibel! *$' || e2e_fail "$term: name"
  e2e_keys Down;  e2e_wait_cursor 18 4 || e2e_fail "$term: Down"
  e2e_keys Up;    e2e_wait_cursor 18 2 || e2e_fail "$term: Up"
  e2e_keys NPage
  e2e_wait_text 'Standard font, nr:' || e2e_fail "$term: PgDn did not accept page 1"
  e2e_wait_cursor 10 2 || e2e_fail "$term: page 2 does not start on font 1's name"
  e2e_keys End;   e2e_wait_cursor 28 2 || e2e_fail "$term: End on page 2"
  e2e_type '+'
  e2e_keys Home;  e2e_wait_cursor 10 2 || e2e_fail "$term: Home on page 2"
  e2e_keys NPage
  keys_expect_names "$E2E_SCRATCH/expected.dta" '<E#pson FX-80 kompatibel!' 25 \
    'Pica 10 tegn/tomme+' 19
  keys_expect_saved "$E2E_SCRATCH/expected.dta" "$term"
  e2e_clear "$term"
done
echo "$E2E_NAME: ok"
