# The command line on the real binary.
#
# 1. The options and usage errors, without a terminal (standard input /dev/null, both streams
#    into files): the exit code, what each stream holds, and no escape sequence in either, so
#    nothing was drawn and no terminal was needed.
#    --show: the record as text from the search or FILE, its errors, every byte value in the
#    texts in UTF-8 and Latin-1 with no control byte written, and git diff through it.
# 2. FILE in a tmux pane: a FILE present is edited and saved in place of the search's
#    KVIL.DTA; a FILE missing, a directory or unreadable gives the data file's message on row 2
#    and exit code 255, with nothing on standard error; "--" lets a FILE begin with '-'; the
#    search finds kvil.dta in a Turkish locale; an unknown option prints its usage on the
#    terminal without drawing a screen.
source "$(dirname "$0")/lib/e2e.bash" "$@"

out="$E2E_SCRATCH/out"
err="$E2E_SCRATCH/err"
version=$(sed -nE 's/^project\(dirirude VERSION ([0-9.]+).*/\1/p' \
  "$(dirname "$0")/../../CMakeLists.txt")

# A directory holding kvil.dta for the PATH search, one with no data file at all, and a file
# one byte short of a record.
mkdir "$E2E_SCRATCH/along_path" "$E2E_SCRATCH/empty"
cp "$E2E_EXAMPLE" "$E2E_SCRATCH/along_path/kvil.dta"
head -c 1647 "$E2E_EXAMPLE" >"$E2E_SCRATCH/short.dta"

# Runs the program with no terminal in a directory (relative to the scratch directory), with
# PATH given, standard output going to $out; then checks the exit code, that each stream
# matches its extended regular expression ("" for empty) and that neither holds an ESC byte.
# Usage: cli_row NAME DIR PATH RC OUT_RE ERR_RE -- ARG...
cli_row() {
  local name=$1 dir=$2 path=$3 want_rc=$4 want_out=$5 want_err=$6 rc=0
  shift 7
  (cd "$E2E_SCRATCH/$dir" && env -i PATH="$path" LC_ALL=C.UTF-8 TERM=xterm-256color \
    "$E2E_BIN" "$@" </dev/null >"$out" 2>"$err") || rc=$?
  [[ "$rc" == "$want_rc" ]] || e2e_fail "$name: exit code $rc, expected $want_rc"
  cli_stream_is "$name" "standard output" "$out" "$want_out"
  cli_stream_is "$name" "standard error" "$err" "$want_err"
}

# Checks one captured stream: empty when the pattern is "", else matching it; never an ESC.
cli_stream_is() {
  local name=$1 stream=$2 file=$3 pattern=$4
  if [[ -z "$pattern" ]]; then
    [[ ! -s "$file" ]] || e2e_fail "$name: $stream not empty: $(head -c 300 "$file")"
  else
    grep -qE -- "$pattern" "$file" || e2e_fail "$name: $stream lacks /$pattern/: $(head -c 300 "$file")"
  fi
  ! grep -q $'\e' "$file" || e2e_fail "$name: an escape sequence on $stream"
}

# ---- 1. no terminal ----
usage='^Usage: dirirude \[FILE\]$'
found="$E2E_SCRATCH/along_path/kvil.dta"
# clang-format off
cli_row "--help"              .     /usr/bin:/bin 0   "$usage"                 ""                        -- --help
cli_row "-h"                  .     /usr/bin:/bin 0   "$usage"                 ""                        -- -h
cli_row "--version"           .     /usr/bin:/bin 0   "^dirirude $version\$"   ""                        -- --version
cli_row "--help wins after"   .     /usr/bin:/bin 0   "$usage"                 ""                        -- FILE --help --bogus
cli_row "--locate here"       .     /usr/bin:/bin 0   '^KVIL\.DTA$'            ""                        -- --locate
cli_row "--locate on PATH"    empty "$E2E_SCRATCH/empty:$E2E_SCRATCH/along_path" \
                                                  0   "^$found\$"              ""                        -- --locate
cli_row "--locate, none"      empty /usr/bin:/bin 255 ""                       "no KVIL\.DTA"            -- --locate
cli_row "unknown long"        .     /usr/bin:/bin 2   ""                       "unknown option '--bogus'" -- --bogus --help
cli_row "unknown short"       .     /usr/bin:/bin 2   ""                       "unknown option '-x'"     -- -x
cli_row "--help=value"        .     /usr/bin:/bin 2   ""                       "unknown option '--help=1'" -- --help=1
cli_row "two FILEs"           .     /usr/bin:/bin 2   ""                       "more than one FILE"      -- a.dta b.dta
cli_row "--locate with FILE"  .     /usr/bin:/bin 2   ""                       "--locate takes no FILE"  -- --locate KVIL.DTA
cli_row "FILE, no terminal"   .     /usr/bin:/bin 2   ""                       "must be a terminal"      -- KVIL.DTA
cli_row "-- then --help"      .     /usr/bin:/bin 2   ""                       "must be a terminal"      -- -- --help
cli_row "--show, search"      empty "$E2E_SCRATCH/empty:$E2E_SCRATCH/along_path" \
                                                  0   "^Skrivernavn: Epson"    ""                        -- --show
cli_row "--show FILE"         .     /usr/bin:/bin 0   "^10 Navn: "             ""                        -- --show along_path/kvil.dta
cli_row "--show, none"        empty /usr/bin:/bin 255 ""                       "no KVIL\.DTA"            -- --show
cli_row "--show, missing"     .     /usr/bin:/bin 255 ""                       "^dirirude: gone\.dta: No such file" -- --show gone.dta
cli_row "--show, directory"   .     /usr/bin:/bin 255 ""                       "empty: not a regular file" -- --show empty
cli_row "--show, short"       .     /usr/bin:/bin 255 ""                       "shorter than one record" -- --show short.dta
cli_row "--show and --locate" .     /usr/bin:/bin 2   ""                       "exclude each other"      -- --show --locate
cli_row "--show, two FILEs"   .     /usr/bin:/bin 2   ""                       "more than one FILE"      -- --show a.dta b.dta
# clang-format on

# Every usage error names the usage and where to read more; the summary holds what a user
# needs without the manual page: the search order, the keys, NO_COLOR, the exit codes.
cli_row "usage lines" . /usr/bin:/bin 2 "" "^Usage: dirirude \[FILE\]$" -- --bogus
grep -q "^Try 'dirirude --help' for more information\.$" "$err" || e2e_fail "no hint to --help"
cli_row "summary" . /usr/bin:/bin 0 "then in each directory of PATH" "" -- --help
for want in 'NO_COLOR' 'PgDn' 'ESC' 'Ctrl-Y' 'Ins' '^  0 ' '^  2 ' '^  255 ' '--locate' '--version'; do
  grep -qE -- "$want" "$out" || e2e_fail "--help lacks /$want/"
done
awk 'length > 79 { exit 1 }' "$out" || e2e_fail "--help has lines over 79 characters"
"$E2E_BIN" -h </dev/null | cmp -s - "$out" || e2e_fail "-h differs from --help"

# --show of a record whose texts hold every byte value 01h-FFh (the six letter codes, 60 bytes
# each, NUL after each): the whole example otherwise, the file unchanged after, and in UTF-8
# and in Latin-1 no control byte but the line ends (C0, DEL, and C1 as bytes or code points).
every="$E2E_SCRATCH/every.dta"
cp "$E2E_EXAMPLE" "$every"
for k in 0 1 2 3 4 5; do
  field=""
  for ((b = 60 * k + 1; b <= 60 * k + 60 && b <= 255; ++b)); do field+=$(printf '\\x%02x' "$b"); done
  printf "$field\\x00" | dd of="$every" bs=1 seek=$((1209 + 61 * k)) conv=notrunc status=none
done
cp "$every" "$E2E_SCRATCH/every.before"
(LC_ALL=C.UTF-8 "$E2E_BIN" --show "$every" </dev/null >"$out" 2>"$err") ||
  e2e_fail "--show of every byte: exit code $?"
[[ ! -s "$err" ]] || e2e_fail "--show of every byte: standard error: $(head -c 300 "$err")"
[[ $(wc -l <"$out") == 65 ]] || e2e_fail "--show of every byte: $(wc -l <"$out") lines, not 65"
iconv -f UTF-8 -t UTF-32LE "$out" >/dev/null 2>&1 || e2e_fail "--show of every byte: not UTF-8"
e2e_lacks_bytes '[\x00-\x09\x0b-\x1f\x7f]' "$out" || e2e_fail "--show wrote a C0 byte in UTF-8"
e2e_lacks_bytes '\xc2[\x80-\x9f]' "$out" || e2e_fail "--show wrote a C1 code point in UTF-8"
grep -qF 'norsk æ: ☺☻♥♦♣♠' "$out" || e2e_fail "--show: the control bytes are not their glyphs"
cmp -s "$every" "$E2E_SCRATCH/every.before" || e2e_fail "--show changed the file"
locale_dir="$E2E_SCRATCH/locales"
mkdir -p "$locale_dir"
if localedef -i nb_NO -f ISO-8859-1 "$locale_dir/nb_NO.ISO-8859-1" >/dev/null 2>&1; then
  (LOCPATH="$locale_dir" LC_ALL=nb_NO.ISO-8859-1 "$E2E_BIN" --show "$every" \
    </dev/null >"$out" 2>"$err") || e2e_fail "--show in Latin-1: exit code $?"
  e2e_lacks_bytes '[\x00-\x09\x0b-\x1f\x7f-\x9f]' "$out" ||
    e2e_fail "--show wrote a control byte in Latin-1"
  LC_ALL=C grep -qP '^norsk \xe6: ' "$out" || e2e_fail "--show in Latin-1: no æ in the label"
fi

# The textconv driver: git diff of two versions shows the changed field by its label.
if command -v git >/dev/null 2>&1; then
  repo="$E2E_SCRATCH/repo"
  git init -q "$repo"
  cp "$E2E_EXAMPLE" "$repo/KVIL.DTA"
  echo 'KVIL.DTA diff=kvil' >"$repo/.gitattributes"
  git -C "$repo" -c user.name=t -c user.email=t@t add KVIL.DTA .gitattributes
  git -C "$repo" -c user.name=t -c user.email=t@t commit -qm one
  printf 'x' | dd of="$repo/KVIL.DTA" bs=1 seek=21 conv=notrunc status=none
  (cd "$repo" && env PATH="$(dirname "$E2E_BIN"):$PATH" git -c diff.kvil.textconv="dirirude --show" \
    diff --no-color) >"$out" || e2e_fail "git diff with the textconv driver failed"
  grep -qx -- '-Skrivernavn: Epson FX-80 kompatibel' "$out" && grep -qx -- '+Skrivernavn: xpson FX-80 kompatibel' "$out" ||
    e2e_fail "git diff does not show the changed field: $(head -c 400 "$out")"
fi

# A full standard output is an error, not a silent success.
rc=0
"$E2E_BIN" --help </dev/null >/dev/full 2>"$err" || rc=$?
[[ "$rc" == 2 ]] || e2e_fail "--help into a full device: exit code $rc, expected 2"
grep -q 'write error' "$err" || e2e_fail "--help into a full device: no message"
rc=0
"$E2E_BIN" --show "$E2E_EXAMPLE" </dev/null >/dev/full 2>"$err" || rc=$?
[[ "$rc" == 2 ]] || e2e_fail "--show into a full device: exit code $rc, expected 2"
grep -q 'write error' "$err" || e2e_fail "--show into a full device: no message"

# ---- 2. FILE on a terminal ----
# Starts the program from the pane's shell with arguments (quoted by the caller as needed),
# optionally through a prefix command; its exit code lands in rc.
cli_run() {
  rm -f "$E2E_SCRATCH/rc"
  e2e_command "${1:+$1 }'$E2E_BIN' $2; echo \$? >rc"
}

# Expects the data file's message on row 2 (and nothing on standard error, which the row sends
# to the file err) and exit code 255, the search's KVIL.DTA untouched.
expect_file_error() {
  local name=$1 message=$2 rc
  rc=$(e2e_wait_exit)
  [[ "$rc" == 255 ]] || e2e_fail "$name: exit code $rc, expected 255"
  [[ $(e2e_screen | sed -n 2p) == "$message" ]] || e2e_fail "$name: row 2 is not '$message'"
  [[ ! -s "$err" ]] || e2e_fail "$name: standard error not empty: $(cat "$err")"
  cmp -s "$E2E_SCRATCH/original.dta" "$E2E_FILE" || e2e_fail "$name: KVIL.DTA changed"
  e2e_clear
}

mkdir "$E2E_SCRATCH/other" "$E2E_SCRATCH/dash"
cp "$E2E_EXAMPLE" "$E2E_SCRATCH/other/printer.dta"
e2e_patch "$E2E_SCRATCH/other/printer.dta" 21 'Other\0'
cp "$E2E_EXAMPLE" "$E2E_SCRATCH/dash/-dash.dta"
e2e_patch "$E2E_SCRATCH/dash/-dash.dta" 21 'Dash\0'
cp "$E2E_SCRATCH/dash/-dash.dta" "$E2E_SCRATCH/dash.original"
e2e_start_shell

# FILE present: its own contents are shown, and saving writes it, not the KVIL.DTA beside it.
cli_run "" "other/printer.dta 2>err"
e2e_to_page1
e2e_wait_text '^   Skrivernavn:   Other' || e2e_fail "FILE present: its printer name not shown"
e2e_type 'Ny'
e2e_wait_text 'NyOther' || e2e_fail "FILE present: typing not shown"
e2e_save_from_page1 "FILE present"
e2e_wait_text '^OK' || e2e_fail "FILE present: no OK after the save"
[[ $(e2e_bytes "$E2E_SCRATCH/other/printer.dta" 21 8) == "4e 79 4f 74 68 65 72 00" ]] ||
  e2e_fail "FILE present: the saved name is not NyOther"
cmp -s "$E2E_SCRATCH/original.dta" "$E2E_FILE" || e2e_fail "FILE present: KVIL.DTA changed"
[[ ! -s "$err" ]] || e2e_fail "FILE present: standard error not empty: $(cat "$err")"
e2e_clear

# "--" ends the options: a FILE that begins with '-', in a directory with no KVIL.DTA.
e2e_command 'cd dash'
rm -f "$E2E_SCRATCH/rc"
e2e_command "'$E2E_BIN' -- -dash.dta; echo \$? >../rc"
e2e_to_page1
e2e_wait_text '^   Skrivernavn:   Dash' || e2e_fail "-- FILE: its printer name not shown"
e2e_leave_unchanged "-- FILE" "$E2E_SCRATCH/dash.original" "$E2E_SCRATCH/dash/-dash.dta"
e2e_command 'cd ..'
e2e_clear

# The search matches the data file's name without regard to case in ASCII alone, whatever the
# locale: in a Turkish one the C library's own folding does not take "i" for "I".
if localedef -i tr_TR -f UTF-8 "$locale_dir/tr_TR.UTF-8" >/dev/null 2>&1; then
  mkdir "$E2E_SCRATCH/turkish"
  cp "$E2E_EXAMPLE" "$E2E_SCRATCH/turkish/kvil.dta"
  e2e_patch "$E2E_SCRATCH/turkish/kvil.dta" 21 'Turkish\0'
  cp "$E2E_SCRATCH/turkish/kvil.dta" "$E2E_SCRATCH/turkish.original"
  e2e_command 'cd turkish'
  rm -f "$E2E_SCRATCH/rc"
  e2e_command "LOCPATH='$locale_dir' LC_ALL=tr_TR.UTF-8 '$E2E_BIN'; echo \$? >../rc"
  e2e_to_page1
  e2e_wait_text '^   Skrivernavn:   Turkish' || e2e_fail "Turkish locale: kvil.dta not found"
  e2e_leave_unchanged "Turkish locale" "$E2E_SCRATCH/turkish.original" "$E2E_SCRATCH/turkish/kvil.dta"
  e2e_command 'cd ..'
  e2e_clear
else
  echo "$E2E_NAME: the Turkish locale's row skipped: localedef cannot make tr_TR.UTF-8 (Debian package locales)"
fi

# FILE missing (with KVIL.DTA right here: no search in its place), and FILE a directory.
cli_run "" "none.dta 2>err"
expect_file_error "FILE missing" "Finner ikke skriverdatafilen KVIL.DTA."
cli_run "" "other 2>err"
expect_file_error "FILE a directory" "Feil under åpning av skriverdatafilen KVIL.DTA."

# FILE unreadable: root reads every file, so as root the row runs as the user nobody where
# nobody may reach the program; otherwise it is skipped with the reason.
cp "$E2E_EXAMPLE" "$E2E_SCRATCH/other/locked.dta"
chmod 000 "$E2E_SCRATCH/other/locked.dta"
prefix=""
if ((EUID == 0)); then
  chmod 755 "$E2E_SCRATCH" "$E2E_SCRATCH/other"
  if setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$E2E_BIN" 2>/dev/null; then
    prefix="setpriv --reuid=65534 --regid=65534 --clear-groups"
  else
    echo "$E2E_NAME: SKIP FILE unreadable: root reads any file and nobody cannot reach $E2E_BIN"
  fi
fi
if ((EUID != 0)) || [[ -n "$prefix" ]]; then
  cli_run "$prefix" "other/locked.dta 2>err"
  expect_file_error "FILE unreadable" "Feil under åpning av skriverdatafilen KVIL.DTA."
fi

# An unknown option on a terminal: the usage on it, exit code 2, and no screen drawn (the
# typed command is still on row 1 and no banner appears).
cli_run "" --bogus
rc=$(e2e_wait_exit)
[[ "$rc" == 2 ]] || e2e_fail "unknown option on a terminal: exit code $rc, expected 2"
e2e_wait_text "^dirirude: unknown option '--bogus'$" || e2e_fail "unknown option: no message"
[[ $(e2e_screen | sed -n 1p) == "\$ '"* ]] || e2e_fail "unknown option: the screen was cleared"
screen=$(e2e_screen) || e2e_fail "unknown option: the pane could not be read"
[[ $screen != *'DIRIRUDE v'* ]] || e2e_fail "unknown option: the banner was drawn"
echo "$E2E_NAME: ok"
