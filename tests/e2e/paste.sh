# A 60-character paste into a code field arrives whole although the PC's key ring holds 15
# keys: the field fills, the editor moves on by itself, and the saved code is all 60.
source "$(dirname "$0")/lib/e2e.bash" "$@"

code='<27>R<0>ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz'
((${#code} == 60)) || e2e_fail "test text is ${#code} characters"

e2e_start_shell
e2e_run
e2e_to_page1
e2e_keys Down Down Down Down Down Down  # margins and tab size, then "amr. tegnsett:"
e2e_wait_cursor 19 12 || e2e_fail "Down did not reach the code field"
e2e_keys C-y
e2e_type "$code"
e2e_wait_cursor 19 13 || e2e_fail "the full field did not move on to the next code"
e2e_wait_text "^   amr\\. tegnsett:  $code\$" || e2e_fail "paste not shown whole"
e2e_keys NPage
e2e_wait_text 'Standard font, nr:' || e2e_fail "no page 2"
e2e_keys NPage
rc=$(e2e_wait_exit)
[[ "$rc" == 0 ]] || e2e_fail "exit code $rc"
[[ $(e2e_bytes "$E2E_FILE" 1022 61) == "$(printf '%s\0' "$code" | od -An -v -tx1 | tr -s ' \n' ' ' | sed 's/^ //;s/ $//')" ]] ||
  e2e_fail "saved code: $(e2e_bytes "$E2E_FILE" 1022 61)"
[[ $(stat -c %s "$E2E_FILE") == 1648 ]] || e2e_fail "file length changed"
echo "$E2E_NAME: ok"
