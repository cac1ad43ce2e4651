# A full save run under each common terminal type (tmux-256color, xterm-256color inside tmux,
# as often happens, and vt100 without colours or a way to hide the cursor): the screens of every
# page against their goldens, the banner's and the edited field's look, ø æ å typed as UTF-8 on
# page 1 and a font renamed on page 2, the saved file byte for byte, the final screen with the
# shell prompt below the message, exit code 0.
source "$(dirname "$0")/lib/e2e.bash" "$@"

# Checks the look of the banner, the prompt or the edited field: colours where the terminal
# type has them, the monochrome rules otherwise.
expect_look() {
  local what=$1 row=$2 text=$3 colour=$4 mono=$5 sgr want
  sgr=$(e2e_sgr_at "$row" "$text")
  if [[ $E2E_TERM == vt100 ]]; then want=$mono; else want=$colour; fi
  for code in $want; do
    grep -qx "$code" <<<"$sgr" || e2e_fail "$E2E_TERM: $what lacks SGR $code:" $sgr
  done
}

for E2E_TERM in tmux-256color xterm-256color vt100; do
  cp "$E2E_SCRATCH/original.dta" "$E2E_FILE"
  if [[ $E2E_TERM == tmux-256color ]]; then e2e_start_shell; else e2e_restart_shell; fi
  e2e_run
  e2e_wait_text 'Trykk en tast' || e2e_fail "$E2E_TERM: no introduction page"
  e2e_golden intro
  # Mode 3: the banner yellow (bright brown, 0Eh) on black, the prompt blinking (87h); mode 7:
  # the banner intense, the prompt blinking.
  expect_look banner 1 DIRIRUDE "93 40" "1"
  expect_look prompt 25 'Trykk en tast' "5 37" "5"

  e2e_keys Enter
  e2e_wait_text 'Følgende taster' || e2e_fail "$E2E_TERM: no key-help page"
  e2e_golden help
  e2e_keys Escape  # any key goes on, Esc included
  e2e_wait_text 'Skrivernavn:' || e2e_fail "$E2E_TERM: no page 1"
  e2e_wait_cursor 18 2 || e2e_fail "$E2E_TERM: page 1 does not start on the printer name"
  e2e_golden page1
  # The field being edited: black on light grey (70h), or reverse video in mode 7.
  expect_look "edited field" 3 Epson "30 47" "7"

  e2e_keys C-y
  e2e_type 'Testskriver øæå'
  e2e_wait_text '^   Skrivernavn:   Testskriver øæå *$' || e2e_fail "$E2E_TERM: typed name not shown"
  e2e_keys NPage
  e2e_wait_text 'Standard font, nr:' || e2e_fail "$E2E_TERM: no page 2"
  e2e_wait_cursor 10 2 || e2e_fail "$E2E_TERM: page 2 does not start on the name of font 1"
  e2e_golden page2
  e2e_keys C-y
  e2e_type 'Kursiv 10'
  e2e_wait_text '^  1 Navn: Kursiv 10 ' || e2e_fail "$E2E_TERM: font name not shown"
  e2e_keys NPage
  rc=$(e2e_wait_exit)
  [[ "$rc" == 0 ]] || e2e_fail "$E2E_TERM: exit code $rc, expected 0"
  e2e_wait_cursor 2 5 || e2e_fail "$E2E_TERM: the prompt is not on row 6 below the message"
  e2e_golden saved
  # The final screen is in the terminal's own colours.
  screen_e=$(e2e_tmux capture-pane -e -p -t e2e) || e2e_fail "$E2E_TERM: the final screen cannot be read"
  if grep -qE $'\e\\[[0-9;]*(3[0-7]|4[0-7]|9[0-7]|38|48)[;m]' <<<"$screen_e"; then
    e2e_fail "$E2E_TERM: colours left on the final screen"
  fi

  # Expected file: the example with the new printer name (ø æ å as 9Bh 91h 86h) and font 1's
  # new name; every other byte as it was.
  expected="$E2E_SCRATCH/expected.dta"
  cp "$E2E_SCRATCH/original.dta" "$expected"
  e2e_patch "$expected" 21 "$(e2e_text_field 'Testskriver \x9b\x91\x86' 15 30)"
  e2e_patch "$expected" 60 "$(e2e_text_field 'Kursiv 10' 9 30)"
  cmp "$expected" "$E2E_FILE" || e2e_fail "$E2E_TERM: saved file differs: $(cmp -l "$expected" "$E2E_FILE" | head)"
  [[ $(e2e_bytes "$E2E_FILE" 33 3) == "9b 91 86" ]] || e2e_fail "$E2E_TERM: ø æ å not stored as 9B 91 86"
  echo "$E2E_NAME: $E2E_TERM: ok"
done
echo "$E2E_NAME: ok"
