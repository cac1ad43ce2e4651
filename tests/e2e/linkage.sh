# The program loads no curses screen library: terminfo comes from libtinfo alone.
set -euo pipefail
bin=$1
libs=$(ldd "$bin")
if grep -Eq 'lib(n?cursesw?|panel|form|menu)[.]' <<<"$libs"; then
  echo "linkage: FAIL: a curses library is loaded:" >&2
  echo "$libs" >&2
  exit 1
fi
grep -q 'libtinfo' <<<"$libs" || { echo "linkage: FAIL: libtinfo is not loaded" >&2; exit 1; }
echo "linkage: ok: $(awk '{print $1}' <<<"$libs" | tr '\n' ' ')"
