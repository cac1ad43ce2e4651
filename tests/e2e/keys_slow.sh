# A slow link: every byte of every key reaches the pseudo-terminal 100 ms after the one before,
# as over a loaded ssh connection. Under TERM=tmux-256color, xterm-256color and vt100 the edits
# of both pages still arrive key by key (CSI and SS3 forms, a UTF-8 letter split between its
# bytes) and are saved; none of them becomes Esc.
source "$(dirname "$0")/lib/e2e.bash" "$@"
source "$(dirname "$0")/lib/keys.bash"

slow() { keys_send_slow 0.1 "$@"; }
END='1b 5b 46' HOME='1b 5b 48' RIGHT='1b 5b 43' LEFT='1b 5b 44' UP='1b 5b 41' DOWN='1b 5b 42'
SS3_END='1b 4f 46' SS3_HOME='1b 4f 48' PGDN='1b 5b 36 7e'

e2e_start_shell
for term in tmux-256color xterm-256color vt100; do
  cp "$E2E_SCRATCH/original.dta" "$E2E_FILE"
  e2e_run "TERM=$term"
  e2e_to_page1
  slow $END;   e2e_wait_cursor 40 2 || e2e_fail "$term: End"
  slow 21;     e2e_wait_cursor 41 2 || e2e_fail "$term: typing after End"
  slow $HOME;  e2e_wait_cursor 18 2 || e2e_fail "$term: Home"
  slow c3 b8;  e2e_wait_cursor 19 2 || e2e_fail "$term: a split UTF-8 letter"
  slow $RIGHT $RIGHT; e2e_wait_cursor 21 2 || e2e_fail "$term: Right"
  slow $LEFT;  e2e_wait_cursor 20 2 || e2e_fail "$term: Left"
  slow 23
  e2e_wait_text '^   Skrivernavn:   øE#pson FX-80 kompatibel! *$' || e2e_fail "$term: name"
  slow $DOWN;  e2e_wait_cursor 18 4 || e2e_fail "$term: Down"
  slow $UP;    e2e_wait_cursor 18 2 || e2e_fail "$term: Up"
  slow $PGDN
  e2e_wait_text 'Standard font, nr:' || e2e_fail "$term: PgDn did not accept page 1"
  e2e_wait_cursor 10 2 || e2e_fail "$term: page 2 does not start on font 1's name"
  slow $SS3_END;  e2e_wait_cursor 28 2 || e2e_fail "$term: End (SS3) on page 2"
  slow 2b
  slow $SS3_HOME; e2e_wait_cursor 10 2 || e2e_fail "$term: Home (SS3) on page 2"
  slow $PGDN
  keys_expect_names "$E2E_SCRATCH/expected.dta" '\x9bE#pson FX-80 kompatibel!' 25 \
    'Pica 10 tegn/tomme+' 19
  keys_expect_saved "$E2E_SCRATCH/expected.dta" "$term: slow keys"
  e2e_clear "$term"
done
echo "$E2E_NAME: ok"
