# Shared by tools/test (sourced, never run on its own): what a test run skipped, and whether
# this machine could have run it. Needs tools/lib/packages.sh.
#
# A test that skips entirely exits 77 (or is a GoogleTest GTEST_SKIP) after printing
# "<test>: skipped: <reason>"; a part of a test that is left out prints a line containing
# "skipped: <reason>". CTest's JUnit file holds each test's status and output.

# One line per skip in a CTest JUnit file: "test<TAB>NAME<TAB>REASON" for a test that did not
# run, "part<TAB>NAME<TAB>REASON" for a part a test left out.
skips_from_junit() {
  [[ -r $1 ]] || return 0
  awk '
    function attr(line, key,   m) {
      if (match(line, key "=\"[^\"]*\"")) return substr(line, RSTART + length(key) + 2, RLENGTH - length(key) - 3)
      return ""
    }
    function plain(text) {
      gsub(/&lt;/, "<", text); gsub(/&gt;/, ">", text); gsub(/&quot;/, "\"", text)
      gsub(/&apos;/, "\047", text); gsub(/&amp;/, "\\&", text); gsub(/\t/, " ", text)
      return text
    }
    # One line of a test'"'"'s output: a GoogleTest skip block, or a line saying what it skipped.
    function output_line(line,   reason) {
      if (gtest) {
        if (line ~ /^\[  SKIPPED \]/) { gtest = 0; if (reason_of_test == "") reason_of_test = gtest_text; return }
        if (line ~ /^Google Test trace:/) gtest = 2  # the scopes of the skip, not its reason
        if (gtest == 1 && line != "") gtest_text = gtest_text (gtest_text == "" ? "" : "; ") line
        return
      }
      if (line ~ /: Skipped$/) { gtest = 1; gtest_text = ""; return }
      if (line ~ /^\[  SKIPPED \]/ || line !~ /[Ss]kipped/) return
      if (match(line, /skipped: /)) reason = substr(line, RSTART + RLENGTH)
      else {
        reason = line
        sub(/^[A-Za-z0-9_.-]+: /, "", reason)
        sub(/:? skipped$/, "", reason)
      }
      if (status == "notrun" && reason_of_test == "" && line ~ /skipped: /) reason_of_test = reason
      else parts[++nparts] = reason
    }
    /<testcase / { name = plain(attr($0, "name")); status = attr($0, "status"); nparts = 0
                   reason_of_test = ""; gtest = 0; inout = 0 }
    {
      line = $0
      if (inout || sub(/.*<system-out>/, "", line)) {
        inout = !sub(/<\/system-out>.*/, "", line)
        output_line(plain(line))
      }
    }
    /<\/testcase>/ {
      if (status == "notrun") print "test\t" name "\t" (reason_of_test == "" ? "(no reason given)" : reason_of_test)
      for (i = 1; i <= nparts; i++) print "part\t" name "\t" parts[i]
    }
  ' "$1"
}

# Says whether this machine could have run what a skip's reason names, and why: returns 0 when
# it could (the thing is here, or the distribution has its package), 1 when it could not, 2 when
# the reason names nothing that can be checked here.
skips_judge() {
  local reason=$1 word pkg
  local entry_re='terminfo entry ([^ ]+)' package_re='\(Debian package ([a-z0-9.+-]+)\)'
  local command_re='(^|[ (])([A-Za-z0-9_.+-]+) is (not installed|missing)'
  if [[ $reason == *"needs root"* ]]; then
    ((EUID == 0)) && { echo "this is root"; return 0; }
    echo "not root"
    return 1
  fi
  if [[ $reason =~ $entry_re ]]; then
    word=${BASH_REMATCH[1]}
    infocmp "$word" >/dev/null 2>&1 && { echo "terminfo has $word"; return 0; }
    echo "no terminfo entry $word here"
    return 1
  fi
  if [[ $reason =~ $package_re ]]; then
    pkg=${BASH_REMATCH[1]}
    packages_installed "$pkg" && { echo "Debian package $pkg is installed"; return 0; }
  elif [[ $reason =~ $command_re ]]; then
    word=${BASH_REMATCH[2]}
    command -v "$word" >/dev/null 2>&1 && { echo "$word is installed"; return 0; }
    pkg=$(packages_of_command "$word") || { echo "not checked"; return 2; }
  elif [[ $reason == *"none of the terminal emulators"* ]]; then
    for word in xterm urxvt st mlterm kitty pterm; do
      command -v "$word" >/dev/null 2>&1 && { echo "$word is installed"; return 0; }
      pkg=$(packages_of_command "$word") && packages_available "$pkg" &&
        { echo "Debian package $pkg is in this distribution"; return 0; }
    done
    echo "none of them is here or in this distribution"
    return 1
  else
    echo "not checked"
    return 2
  fi
  packages_available "$pkg" && { echo "Debian package $pkg is in this distribution"; return 0; }
  echo "Debian package $pkg is not in this distribution"
  return 1
}

# Lists the skips of a JUnit file, each as "STEP: NAME: REASON [verdict]", into the array
# skips_listed; returns 1 when the machine could have run any of them.
skips_list() {
  local step=$1 file=$2 kind name reason verdict status=0 code
  while IFS=$'\t' read -r kind name reason; do
    code=0
    verdict=$(skips_judge "$reason") || code=$?
    [[ $kind == part ]] && name+=" (a part)"
    if ((code == 0)); then
      skips_listed+=("$step: $name: $reason [FAILS: $verdict]")
      status=1
    else
      skips_listed+=("$step: $name: $reason [$verdict]")
    fi
  done < <(skips_from_junit "$file")
  return "$status"
}
