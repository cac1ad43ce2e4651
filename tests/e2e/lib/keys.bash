# Shared by the key scripts (sourced after e2e.bash): raw bytes into the pane, slowly or as a
# bracketed paste, and the expected file after an edit of the printer name and font 1's name.

# Sends bytes given as hex pairs to the pane, each alone, gap seconds apart (as a slow link
# delivers them).
keys_send_slow() {
  local gap=$1 byte
  shift
  for byte in $*; do
    e2e_tmux send-keys -t e2e -H "$byte"
    sleep "$gap"
  done
}

# Sends bytes given as hex pairs to the pane at once.
keys_send_hex() { e2e_tmux send-keys -t e2e -H $*; }

# Pastes a file's bytes into the pane as the terminal pastes: bracketed when the program asked
# for it, line feeds kept.
keys_paste_file() {
  e2e_tmux load-buffer -b keys "$1"
  e2e_tmux paste-buffer -p -r -d -b keys -t e2e
}

# Writes the expected file: the example with a new printer name and font 1's name (as passed
# through its editor), both given as printf escapes with their lengths.
keys_expect_names() {
  local out=$1
  cp "$E2E_SCRATCH/original.dta" "$out"
  e2e_patch "$out" 21 "$(e2e_text_field "$2" "$3" 30)"
  e2e_patch "$out" 60 "$(e2e_text_field "$4" "$5" 30)"
}

# Fails unless the program ended with exit code 0 and saved exactly the expected file.
keys_expect_saved() {
  local rc
  rc=$(e2e_wait_exit)
  [[ "$rc" == 0 ]] || e2e_fail "$2: exit code $rc"
  cmp "$1" "$E2E_FILE" || e2e_fail "$2: saved file differs: $(cmp -l "$1" "$E2E_FILE" | head -5)"
}
