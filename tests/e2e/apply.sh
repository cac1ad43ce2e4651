# --apply and --set on the real binary.
#
# 1. Without a terminal (standard input /dev/null or the text, no TERM): --show then --apply
#    gives the record back byte for byte (the example, and records with every byte value in
#    every text, in UTF-8 and in Latin-1); --set of each kind of field with the bytes it
#    leaves; each kind of bad text refused with its line, exit code 2 and the file unchanged;
#    a missing, a directory and a read-only FILE with the editor's messages and exit code 255.
# 2. The editor in a tmux pane has the file open while --apply and --set change it; the
#    editor's save then keeps every change.
source "$(dirname "$0")/lib/e2e.bash" "$@"

out="$E2E_SCRATCH/out"
err="$E2E_SCRATCH/err"
text="$E2E_SCRATCH/text"
locale_dir="$E2E_SCRATCH/locales"
mkdir -p "$locale_dir"
latin1=""
if localedef -i nb_NO -f ISO-8859-1 "$locale_dir/nb_NO.ISO-8859-1" >/dev/null 2>&1; then
  latin1=nb_NO.ISO-8859-1
else
  echo "$E2E_NAME: skipped: the Latin-1 rows (localedef cannot make nb_NO.ISO-8859-1 here)"
fi

# A sanitizer build's settings go through the empty environments below.
sanitizer=(LSAN_OPTIONS=suppressions="$E2E_LSAN_SUPP":print_suppressions=0)
[[ -z "${ASAN_OPTIONS:-}" ]] || sanitizer+=(ASAN_OPTIONS="$ASAN_OPTIONS")

# Runs the program without a terminal in the locale given, standard input from $text, the two
# streams into $out and $err; prints its exit code.
# Usage: run LOCALE ARG...
run() {
  local locale=$1 rc=0
  shift
  env -i PATH=/usr/bin:/bin LOCPATH="$locale_dir" LC_ALL="$locale" "${sanitizer[@]}" \
    "$E2E_BIN" "$@" <"$text" >"$out" 2>"$err" || rc=$?
  echo "$rc"
}

# The text fields: offset and width of each.
fields=("21 30" "1022 60" "1083 60" "1146 60" "1581 60")
for k in 0 1 2 3 4 5; do fields+=("$((1209 + 61 * k)) 60"); done
for i in 0 1 2 3 4 5 6 7 8 9; do fields+=("$((60 + 96 * i)) 30" "$((60 + 96 * i + 35)) 60"); done

# Fills every text of a copy of the example with the bytes from start on (01h-FFh, round),
# a NUL behind each.
every_byte_file() {
  local file=$1 start=$2 field offset width j esc
  cp "$E2E_EXAMPLE" "$file"
  for field in "${fields[@]}"; do
    read -r offset width <<<"$field"
    esc=""
    for ((j = 0; j < width; ++j)); do
      printf -v b '\\x%02x' $(((start * width + j) % 255 + 1))
      esc+=$b
    done
    printf "$esc\\x00" | dd of="$file" bs=1 seek="$offset" conv=notrunc status=none
  done
}

# ---- 1. no terminal ----
: >"$text"
# The example: its text applied to itself writes nothing; applied to another record (every
# text changed) it gives back the example's fields, and applied again nothing changes.
run C.UTF-8 --show "$E2E_FILE" >/dev/null
cp "$out" "$E2E_SCRATCH/example.txt"
[[ $(run C.UTF-8 --apply "$E2E_SCRATCH/example.txt" "$E2E_FILE") == 0 ]] ||
  e2e_fail "example onto itself: $(cat "$err")"
cmp -s "$E2E_FILE" "$E2E_SCRATCH/original.dta" || e2e_fail "example onto itself changed the file"
every_byte_file "$E2E_SCRATCH/other.dta" 3
cp "$E2E_SCRATCH/example.txt" "$text"
[[ $(run C.UTF-8 --apply - "$E2E_SCRATCH/other.dta") == 0 ]] || e2e_fail "example from -: $(cat "$err")"
run C.UTF-8 --show "$E2E_SCRATCH/other.dta" >/dev/null
cmp -s "$out" "$E2E_SCRATCH/example.txt" || e2e_fail "example onto another: $(diff "$E2E_SCRATCH/example.txt" "$out")"
[[ $(e2e_bytes "$E2E_SCRATCH/other.dta" 0 21) == $(e2e_bytes "$E2E_EXAMPLE" 0 21) ]] ||
  e2e_fail "example onto another: the head changed"

# Every byte value in every text, in each locale: onto the file itself nothing changes; onto
# the example every field comes back as shown.
for locale in C.UTF-8 $latin1; do
  for start in 0 1 2 3 4 5 6 7 8; do
    name="every byte from $start, $locale"
    every_byte_file "$E2E_SCRATCH/every.dta" "$start"
    cp "$E2E_SCRATCH/every.dta" "$E2E_SCRATCH/every.before"
    : >"$text"
    run "$locale" --show "$E2E_SCRATCH/every.dta" >/dev/null
    cp "$out" "$text"
    e2e_lacks_bytes '[\x00-\x09\x0b-\x1f\x7f]' "$text" || e2e_fail "$name: a control byte shown"
    [[ $(run "$locale" --apply - "$E2E_SCRATCH/every.dta") == 0 ]] || e2e_fail "$name: $(cat "$err")"
    cmp -s "$E2E_SCRATCH/every.dta" "$E2E_SCRATCH/every.before" || e2e_fail "$name: onto itself changed it"
    cp "$E2E_EXAMPLE" "$E2E_SCRATCH/target.dta"
    [[ $(run "$locale" --apply - "$E2E_SCRATCH/target.dta") == 0 ]] || e2e_fail "$name: $(cat "$err")"
    for field in "${fields[@]}"; do
      read -r offset width <<<"$field"
      cmp -s -n $((width + 1)) -i "$offset:$offset" "$E2E_SCRATCH/target.dta" \
        "$E2E_SCRATCH/every.dta" || e2e_fail "$name: the text at $offset differs"
    done
  done
done

# --set of each kind of field, the bytes it leaves. Fields: text, number, flag, a font's text
# and numbers, the standard font (counted from 1), and several at once.
# Usage: set_row NAME OFFSET HEX LOCALE SETTING...
set_row() {
  local name=$1 offset=$2 hex=$3 locale=$4 rc n
  shift 4
  cp "$E2E_EXAMPLE" "$E2E_FILE"
  : >"$text"
  local args=()
  for s in "$@"; do args+=(--set "$s"); done
  rc=$(run "$locale" "${args[@]}" "$E2E_FILE")
  [[ "$rc" == 0 && ! -s "$err" ]] || e2e_fail "$name: exit code $rc, $(cat "$err")"
  n=$(($(wc -w <<<"$hex")))
  [[ $(e2e_bytes "$E2E_FILE" "$offset" "$n") == "$hex" ]] ||
    e2e_fail "$name: bytes at $offset are $(e2e_bytes "$E2E_FILE" "$offset" "$n"), not $hex"
}
# clang-format off
set_row "text"          21   "48 65 69 00 20 20"         C.UTF-8 'Skrivernavn=Hei'
set_row "quoted text"   21   "20 91 22 00 20"            C.UTF-8 'Skrivernavn=" æ\""'
set_row "glyphs"        1209 "01 1b 91 00"               C.UTF-8 'norsk æ=☺←æ'
set_row "number"        52   "f6 ff"                     C.UTF-8 'Toppmarg=-10'
set_row "flag"          1207 "00 00"                     C.UTF-8 'Reset etter bruk?=Nei'
set_row "font name"     252  "53 6d 61 6c 00"            C.UTF-8 '3 Navn=Smal'
set_row "font TPL, LPS" 283  "10 00 63 00"               C.UTF-8 '3 LPS=16' '3 TPL=99'
set_row "standard font" 1020 "09 00"                     C.UTF-8 'Standard font, nr=10'
# clang-format on
if [[ -n "$latin1" ]]; then
  set_row "Latin-1 text" 21 "91 9b 86 00" "$latin1" "$(printf 'Skrivernavn=\xe6\xf8\xe5')"
  set_row "UTF-8 text in Latin-1" 21 "91 9b 86 00" "$latin1" 'Skrivernavn=æøå'
  # --show's text made in UTF-8, applied in Latin-1.
  cp "$E2E_SCRATCH/example.txt" "$text"
  every_byte_file "$E2E_FILE" 5
  [[ $(run "$latin1" --apply - "$E2E_FILE") == 0 ]] || e2e_fail "UTF-8 text in Latin-1: $(cat "$err")"
  cmp -s "$E2E_FILE" "$E2E_SCRATCH/other.dta" || e2e_fail "UTF-8 text in Latin-1: not as in UTF-8"
fi
[[ $(e2e_bytes "$E2E_FILE" 52 2) == $(e2e_bytes "$E2E_EXAMPLE" 52 2) ]] || e2e_fail "--set changed another field"
# The options' "=" forms.
cp "$E2E_EXAMPLE" "$E2E_FILE"
printf 'Bunnmarg: 7\n' >"$E2E_SCRATCH/bottom.txt"
[[ $(run C.UTF-8 --set=Toppmarg=5 "--apply=$E2E_SCRATCH/bottom.txt" "$E2E_FILE") == 2 ]] ||
  e2e_fail "--set= with --apply=: not a usage error"
[[ $(run C.UTF-8 --set=Toppmarg=5 "$E2E_FILE") == 0 && $(run C.UTF-8 "--apply=$E2E_SCRATCH/bottom.txt" "$E2E_FILE") == 0 ]] ||
  e2e_fail "--set= or --apply=: $(cat "$err")"
[[ $(e2e_bytes "$E2E_FILE" 52 4) == "05 00 07 00" ]] || e2e_fail "--set= or --apply=: not written"

# Bad text: one message naming the line and what is wrong, exit code 2, nothing written.
# Usage: bad_row NAME LOCALE TEXT(printf format) ERR_RE [OPTION...]
bad_row() {
  local name=$1 locale=$2 format=$3 want=$4 rc args
  shift 4
  args=("$@")
  (($# > 0)) || args=(--apply -)
  cp "$E2E_EXAMPLE" "$E2E_FILE"
  printf "$format" >"$text"
  rc=$(run "$locale" "${args[@]}" "$E2E_FILE")
  [[ "$rc" == 2 ]] || e2e_fail "$name: exit code $rc, expected 2"
  grep -qE -- "$want" "$err" || e2e_fail "$name: standard error lacks /$want/: $(cat "$err")"
  [[ $(wc -l <"$err") == 1 ]] || e2e_fail "$name: more than one message: $(cat "$err")"
  [[ ! -s "$out" ]] || e2e_fail "$name: standard output not empty"
  cmp -s "$E2E_FILE" "$E2E_EXAMPLE" || e2e_fail "$name: the file changed"
}
good='Toppmarg: 9\nKoder:\n\n'
# clang-format off
bad_row "unknown label"   C.UTF-8 "${good}Topmarg: 3\n"                '^dirirude: standard input:4: unknown label .Topmarg.$'
bad_row "no label"        C.UTF-8 "${good}Epson\n"                     '^dirirude: standard input:4: no label'
bad_row "not a number"    C.UTF-8 "${good} 3 TPL: 8x\n"               "standard input:4: 3 TPL: '8x' is not a whole number from -32768 to 32767"
bad_row "number too big"  C.UTF-8 "${good}Bunnmarg: 32768\n"          'standard input:4: Bunnmarg: .32768. is not a whole number'
bad_row "not a flag"      C.UTF-8 "${good}Reset etter bruk? Kanskje\n" 'standard input:4: Reset etter bruk: .Kanskje. is neither Ja nor Nei'
bad_row "text too long"   C.UTF-8 "${good}Skrivernavn: 1234567890123456789012345678901\n" 'standard input:4: Skrivernavn: the text has 31 characters, the field holds 30'
bad_row "twice"           C.UTF-8 "${good}Toppmarg: 9\n"               'standard input:4: Toppmarg is given twice \(first in line 1\)'
bad_row "not in cp865"    C.UTF-8 "${good}Skrivernavn: 5 €\n"          'standard input:4: U\+20AC is not in code page 865'
bad_row "malformed UTF-8" C.UTF-8 "${good}Skrivernavn: \xe6\n"         "standard input:4: not valid in the locale's character set"
bad_row "raw control"     C.UTF-8 "${good}Skrivernavn: a\tb\n"         'standard input:4: a control character \(U\+0009\)'
bad_row "bad quoting"     C.UTF-8 "${good}Skrivernavn: \"a\n"          'standard input:4: Skrivernavn: a quoted text does not end'
bad_row "late bad line"   C.UTF-8 "${good}Skrivernavn: Ny\nVenstremarg: x\n" 'standard input:5: Venstremarg'
bad_row "blanks only"     C.UTF-8 "Skrivernavn: \"Epson FX-80 kompatibel \"\n" 'standard input:1: Skrivernavn: differs .* only in blanks at its end'
bad_row "--set, unknown"  C.UTF-8 "" "^dirirude: --set, setting 2: unknown label 'Topp'$" --set Toppmarg=1 --set Topp=1
bad_row "--set, no ="     C.UTF-8 "" "^dirirude: --set, setting 1: no '='" --set Toppmarg
# clang-format on
if [[ -n "$latin1" ]]; then
  bad_row "Latin-1 not in cp865" $latin1 "${good}Skrivernavn: \xa9\n" 'standard input:4: byte A9h is not in code page 865'
  bad_row "Latin-1 control"      $latin1 "${good}Skrivernavn: \x85\n" 'standard input:4: a control character \(byte 85h\)'
fi
# A text file named on the command line is named in the message.
printf 'Toppmarg: 9\nTopp: 1\n' >"$E2E_SCRATCH/mine.txt"
: >"$text"
[[ $(run C.UTF-8 --apply "$E2E_SCRATCH/mine.txt" "$E2E_FILE") == 2 ]] || e2e_fail "TEXT file: exit code"
grep -qx "dirirude: $E2E_SCRATCH/mine.txt:2: unknown label 'Topp'" "$err" || e2e_fail "TEXT file: $(cat "$err")"
[[ $(run C.UTF-8 --apply "$E2E_SCRATCH/gone.txt" "$E2E_FILE") == 2 ]] || e2e_fail "TEXT missing: exit code"
grep -q "gone.txt: No such file" "$err" || e2e_fail "TEXT missing: $(cat "$err")"
cmp -s "$E2E_FILE" "$E2E_EXAMPLE" || e2e_fail "a bad TEXT changed the file"

# Usage errors: exit code 2, nothing written.
# clang-format off
for args in "--apply" "--set" "--apply t --set Toppmarg=1" "--apply t --apply t" "--show --set Toppmarg=1" \
  "--locate --apply t" "--set Toppmarg=1 a.dta b.dta"; do
  # shellcheck disable=SC2086
  [[ $(run C.UTF-8 $args) == 2 ]] || e2e_fail "usage '$args': exit code not 2"
  grep -q '^Usage: ' "$err" || e2e_fail "usage '$args': no usage lines"
done
# clang-format on
cmp -s "$E2E_FILE" "$E2E_EXAMPLE" || e2e_fail "a usage error changed the file"

# The data file missing, a directory, read-only: the editor's messages, in the locale's
# character set, and exit code 255; the search finds no file either.
# Usage: file_row NAME LOCALE FILE RC MESSAGE
file_row() {
  local rc
  : >"$text"
  rc=$(run "$2" --set Toppmarg=1 "$3")
  [[ "$rc" == "$4" ]] || e2e_fail "$1: exit code $rc, expected $4"
  [[ $(cat "$err") == "$5" ]] || e2e_fail "$1: standard error is '$(cat "$err")', not '$5'"
}
mkdir "$E2E_SCRATCH/dir"
file_row "missing"   C.UTF-8 "$E2E_SCRATCH/none.dta" 255 "dirirude: Finner ikke skriverdatafilen KVIL.DTA."
file_row "directory" C.UTF-8 "$E2E_SCRATCH/dir" 255 "dirirude: Feil under åpning av skriverdatafilen KVIL.DTA."
head -c 100 "$E2E_EXAMPLE" >"$E2E_SCRATCH/short.dta"
file_row "short"     C.UTF-8 "$E2E_SCRATCH/short.dta" 255 "dirirude: Feil under lesing fra skriverdatafilen KVIL.DTA."
if [[ -n "$latin1" ]]; then
  file_row "directory, Latin-1" $latin1 "$E2E_SCRATCH/dir" 255 \
    "$(printf 'dirirude: Feil under \xe5pning av skriverdatafilen KVIL.DTA.')"
fi
: >"$text"
[[ $(cd "$E2E_SCRATCH/dir" && run C.UTF-8 --set Toppmarg=1) == 255 ]] || e2e_fail "search: exit code"
grep -qx "dirirude: Finner ikke skriverdatafilen KVIL.DTA." "$err" || e2e_fail "search: $(cat "$err")"
# Read-only: root writes any file, so as root the row runs as the user nobody, on a copy of
# the program in the scratch folder where the build's own folder is closed to nobody.
cp "$E2E_EXAMPLE" "$E2E_SCRATCH/dir/ro.dta"
chmod 444 "$E2E_SCRATCH/dir/ro.dta"
prefix=()
bin=$E2E_BIN
if ((EUID == 0)); then
  chmod 755 "$E2E_SCRATCH" "$E2E_SCRATCH/dir"
  chmod 644 "$text"
  prefix=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  if ! "${prefix[@]}" test -x "$bin" 2>/dev/null; then
    bin=$E2E_SCRATCH/dirirude
    install -m 755 "$E2E_BIN" "$bin"
  fi
  if ! "${prefix[@]}" test -r "$E2E_LSAN_SUPP" 2>/dev/null; then
    install -m 644 "$E2E_LSAN_SUPP" "$E2E_SCRATCH/lsan.supp"
    sanitizer=(LSAN_OPTIONS=suppressions="$E2E_SCRATCH/lsan.supp":print_suppressions=0)
  fi
fi
rc=0
"${prefix[@]}" env -i PATH=/usr/bin:/bin LC_ALL=C.UTF-8 "${sanitizer[@]}" "$bin" --set Toppmarg=1 \
  "$E2E_SCRATCH/dir/ro.dta" </dev/null >"$out" 2>"$err" || rc=$?
[[ "$rc" == 255 ]] || e2e_fail "read-only: exit code $rc"
grep -qx "dirirude: Feil under åpning av skriverdatafilen KVIL.DTA." "$err" ||
  e2e_fail "read-only: $(cat "$err")"
cmp -s "$E2E_SCRATCH/dir/ro.dta" "$E2E_EXAMPLE" || e2e_fail "read-only: the file changed"

# ---- 2. the editor has the file open ----
cp "$E2E_EXAMPLE" "$E2E_FILE"
e2e_start_shell
e2e_run
e2e_to_page1
e2e_type 'Ny'
e2e_wait_text 'NyEpson' || e2e_fail "editor: typing not shown"
printf 'Toppmarg: 9\n 2 Navn: Fra skript\n' >"$text"
[[ $(run C.UTF-8 --apply - "$E2E_FILE") == 0 ]] ||
  e2e_fail "--apply while the editor is open: $(cat "$err")"
: >"$text"
[[ $(run C.UTF-8 --set 'Reset etter bruk=Nei' "$E2E_FILE") == 0 ]] ||
  e2e_fail "--set while the editor is open: $(cat "$err")"
[[ $(e2e_bytes "$E2E_FILE" 52 2) == "09 00" ]] || e2e_fail "--apply while the editor is open: not written"
e2e_save_from_page1 "editor after --apply"
run C.UTF-8 --show "$E2E_FILE" >/dev/null
for want in '^Skrivernavn: NyEpson FX-80 kompatibel$' '^Toppmarg     : 9$' '^ 2 Navn: Fra skript$' \
  '^Reset etter bruk\? Nei$'; do
  grep -qE "$want" "$out" || e2e_fail "editor after --apply: /$want/ lost: $(head -c 400 "$out")"
done
echo "$E2E_NAME: ok"
