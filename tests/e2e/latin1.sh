# A Latin-1 terminal: the program run in an ISO-8859-1 locale (made here with localedef). The
# raw stream it writes (tmux pipe-pane) is replayed, read as Latin-1, into a pane of its own,
# which must show the screens as their goldens; æ ø å typed as Latin-1 bytes are saved as
# 91h 9Bh 86h. Then a file whose text fields hold every byte from 01h to FFh: in the raw stream
# no byte is a C1 control (80h-9Fh) and, once the host's own sequences are taken out, no C0
# byte is left but CR, LF, BS and BEL.
source "$(dirname "$0")/lib/e2e.bash" "$@"

locale_dir="$E2E_SCRATCH/locale"
mkdir -p "$locale_dir"
if ! localedef -i nb_NO -f ISO-8859-1 "$locale_dir/nb_NO.ISO-8859-1" >/dev/null 2>&1; then
  echo "$E2E_NAME: skipped: localedef cannot make nb_NO.ISO-8859-1 (Debian package locales)"
  exit 77
fi
latin1="LOCPATH='$locale_dir' LC_ALL=nb_NO.ISO-8859-1"
raw="$E2E_SCRATCH/raw.out"

# Replays the raw stream as a Latin-1 terminal shows it, once its pane shows text; prints
# that pane's rows with the banner as in the goldens.
replay() {
  iconv -f ISO-8859-1 -t UTF-8 "$raw" >"$E2E_SCRATCH/replay.txt"
  e2e_tmux kill-session -t replay 2>/dev/null || true
  e2e_tmux new-session -d -s replay -x 80 -y 25 \
    "stty -opost; cat '$E2E_SCRATCH/replay.txt'; exec sleep 600"
  local deadline=$((SECONDS + E2E_STEP_TIMEOUT))
  until grep -qE -- "$1" <<<"$(e2e_tmux capture-pane -p -t replay)" || ((SECONDS > deadline)); do
    sleep 0.05
  done
  e2e_tmux capture-pane -p -t replay | sed -e '1{/^DIRIRUDE v5\.5 .*30\/6-1991/s/.*/<banner>/}'
}

# Compares the replayed screen with a golden.
expect_golden() {
  replay "$2" >"$E2E_SCRATCH/$1.latin1"
  diff -u "$E2E_GOLDEN/$1.txt" "$E2E_SCRATCH/$1.latin1" >&2 || e2e_fail "Latin-1: $1 differs"
}

# ---- the screens, and typing æ ø å ----
e2e_start_shell "$latin1"
e2e_tmux pipe-pane -t e2e -o "cat >>'$raw'"
e2e_run
e2e_wait_text 'Trykk en tast' || e2e_fail "no introduction page"
expect_golden intro 'Trykk en tast'
e2e_keys Space
e2e_wait_text 'lgende taster' || e2e_fail "no key-help page"  # ø cannot show in this pane
expect_golden help 'Følgende taster'
e2e_keys Space
e2e_wait_text 'Skrivernavn:' || e2e_fail "no page 1"
e2e_wait_cursor 18 2 || e2e_fail "page 1 does not start on the printer name"
expect_golden page1 'norsk Å'
e2e_keys C-y
e2e_tmux send-keys -t e2e -l 'Latin '
e2e_tmux send-keys -t e2e -H e6 f8 e5 c6 d8 c5  # æøåÆØÅ as a Latin-1 keyboard sends them
# The replay reads the raw stream once, so it waits until the stream holds the letters shown.
deadline=$((SECONDS + E2E_STEP_TIMEOUT))
until LC_ALL=C grep -qF "Latin $(printf '\346\370\345\306\330\305')" "$raw" || ((SECONDS > deadline)); do
  sleep 0.05
done
shown=$(replay 'Latin æøåÆØÅ') || e2e_fail "typed letters: the replay cannot be read"
grep -q '^   Skrivernavn:   Latin æøåÆØÅ *$' <<<"$shown" || e2e_fail "typed letters not shown"
e2e_save_from_page1 "typed letters"
[[ $(e2e_bytes "$E2E_FILE" 21 13) == "4c 61 74 69 6e 20 91 9b 86 92 9d 8f 00" ]] ||
  e2e_fail "æøåÆØÅ not saved as 91 9B 86 92 9D 8F: $(e2e_bytes "$E2E_FILE" 21 13)"
e2e_tmux pipe-pane -t e2e
echo "$E2E_NAME: screens and typed letters: ok"

# ---- every byte in the text fields ----
# 01h-1Eh in the printer name, then 60 bytes each in the codes for the American and Norwegian
# sets, the reset code and the code for æ.
bytes() { local b out=""; for ((b = $1; b <= $2; b++)); do out+=$(printf '\\%03o' "$b"); done; printf '%s' "$out"; }
cp "$E2E_SCRATCH/original.dta" "$E2E_FILE"
e2e_patch "$E2E_FILE" 21 "$(bytes 1 30)\\0"
e2e_patch "$E2E_FILE" 1022 "$(bytes 31 90)\\0"
e2e_patch "$E2E_FILE" 1083 "$(bytes 91 150)\\0"
e2e_patch "$E2E_FILE" 1146 "$(bytes 151 210)\\0"
e2e_patch "$E2E_FILE" 1209 "$(bytes 211 255)\\0"
cp "$E2E_FILE" "$E2E_SCRATCH/all-bytes.dta"
: >"$raw"
e2e_command 'clear'
e2e_tmux pipe-pane -t e2e -o "cat >>'$raw'"
e2e_run
e2e_wait_text 'Trykk en tast' || e2e_fail "all bytes: no introduction page"
e2e_keys Space
e2e_wait_text 'lgende taster' || e2e_fail "all bytes: no key-help page"
e2e_keys Space
e2e_wait_text '^   Koder:' || e2e_fail "all bytes: page 1 not shown"
e2e_leave_unchanged "all bytes" "$E2E_SCRATCH/all-bytes.dta"
e2e_tmux pipe-pane -t e2e
[[ -s "$raw" ]] || e2e_fail "nothing captured"
c1=$(LC_ALL=C tr -dc '\200-\237' <"$raw" | od -An -tx1 | head -3)
[[ -z "${c1// /}" ]] || e2e_fail "C1 bytes reached the terminal: $c1"
left=$(e2e_stray_controls "$raw")
[[ -z "${left// /}" ]] || e2e_fail "all bytes: control bytes outside the host's sequences: $left"
echo "$E2E_NAME: every byte: ok"
echo "$E2E_NAME: ok"
