# The display choices: NO_COLOR gives the monochrome display (no colours; the edited field in
# reverse video, the banner intense); a terminal smaller than 80x24 shows a notice until it is
# large enough again, and the resize redraws the page.
source "$(dirname "$0")/lib/e2e.bash" "$@"

e2e_start_shell
e2e_run NO_COLOR=1
e2e_to_page1
screen_e=$(e2e_tmux capture-pane -e -p -t e2e)
if grep -qE $'\e\\[([0-9;]*;)?(3[0-7]|4[0-7]|9[0-7]|10[0-7]|38|48)[;m]' <<<"$screen_e"; then
  e2e_fail "colours with NO_COLOR"
fi
grep -qx 7 <<<"$(e2e_sgr_at 3 Epson)" || e2e_fail "edited field not in reverse video"
grep -qx 1 <<<"$(e2e_sgr_at 1 DIRIRUDE)" || e2e_fail "banner not intense"
e2e_leave_unchanged "NO_COLOR run"

e2e_run
e2e_wait_text 'Trykk en tast' || e2e_fail "no introduction page"
e2e_tmux resize-window -t e2e -x 70 -y 20
e2e_wait_text '^Vinduet er for lite: 70x20' || e2e_fail "no notice on a 70x20 terminal"
e2e_tmux resize-window -t e2e -x 80 -y 25
e2e_wait_text 'Trykk en tast' || e2e_fail "no redraw after growing"
e2e_golden intro
e2e_keys Escape
e2e_wait_text 'Følgende taster' || e2e_fail "no key-help page after the resize"
e2e_golden help
echo "$E2E_NAME: ok"
