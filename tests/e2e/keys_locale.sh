# Norwegian letters in two locales: under LC_ALL=C (the terminal sends UTF-8) and under a
# Latin-1 locale made here with localedef (the terminal sends ISO 8859-1 bytes), æøåÆØÅ typed
# into the printer name are saved as 91h 9Bh 86h 92h 9Dh 8Fh, and the letters typed after them
# arrive too. Before them, A, a byte that is no text in the codeset (FFh in UTF-8, the C1
# control 85h in Latin-1), and B: only that byte is lost. tmux shows a pane as UTF-8, so the Latin-1 run is judged by the saved bytes alone.
source "$(dirname "$0")/lib/e2e.bash" "$@"
source "$(dirname "$0")/lib/keys.bash"

# Types the letters (given as hex bytes) over the name, saves both pages and checks the bytes.
type_and_save() {
  local what=$1
  shift
  cp "$E2E_SCRATCH/original.dta" "$E2E_FILE"
  e2e_run "$RUN_ENV"
  e2e_wait_text 'Trykk en tast' || e2e_fail "$what: no introduction page"
  e2e_keys Space
  e2e_wait_text 'lgende taster' || e2e_fail "$what: no key-help page"
  e2e_keys Space
  e2e_wait_text 'Skrivernavn:' || e2e_fail "$what: no page 1"
  e2e_wait_cursor 18 2 || e2e_fail "$what: page 1 does not start on the printer name"
  e2e_keys C-y
  keys_send_hex "$@"
  e2e_type 'AB'
  if [[ "$what" == "C locale" ]]; then
    e2e_wait_text '^   Skrivernavn:   ABæøåÆØÅAB *$' || e2e_fail "$what: letters not shown"
  else
    e2e_wait_text '^   Skrivernavn:   .*AB *$' || e2e_fail "$what: letters not shown"
  fi
  e2e_keys NPage
  e2e_wait_text 'Standard font, nr:' || e2e_fail "$what: no page 2"
  e2e_keys NPage
  keys_expect_names "$E2E_SCRATCH/expected.dta" 'AB\x91\x9b\x86\x92\x9d\x8fAB' 10 \
    'Pica 10 tegn/tomme' 18
  keys_expect_saved "$E2E_SCRATCH/expected.dta" "$what"
  [[ $(e2e_bytes "$E2E_FILE" 23 6) == "91 9b 86 92 9d 8f" ]] || e2e_fail "$what: letters"
}

e2e_start_shell
RUN_ENV="LC_ALL=C"
type_and_save "C locale" 41 ff 42 c3 a6 c3 b8 c3 a5 c3 86 c3 98 c3 85

if ! command -v localedef >/dev/null || [[ ! -e /usr/share/i18n/charmaps/ISO-8859-1.gz ]]; then
  echo "$E2E_NAME: Latin-1 run skipped: localedef or the ISO-8859-1 charmap is missing"
else
  mkdir -p "$E2E_SCRATCH/locale"
  localedef -i nb_NO -f ISO-8859-1 "$E2E_SCRATCH/locale/nb_NO.ISO-8859-1" 2>/dev/null ||
    localedef -i en_US -f ISO-8859-1 "$E2E_SCRATCH/locale/nb_NO.ISO-8859-1" ||
    e2e_fail "localedef failed"
  RUN_ENV="LOCPATH='$E2E_SCRATCH/locale' LC_ALL=nb_NO.ISO-8859-1"
  type_and_save "Latin-1 locale" 41 85 42 e6 f8 e5 c6 d8 c5
fi
echo "$E2E_NAME: ok"
