# Shared by tools/run-example, tools/test and .ci/run (sourced, never run on its own): the
# Debian packages each of them needs, and the install of those missing (through sudo when not
# root). On a system without dpkg it only points to the prerequisites in README.md.

# Building and running the editor: Ninja for the presets, make for a plain `cmake -S . -B build`
# (CMake's default generator) and for GCC's parallel link-time optimisation.
DIRIRUDE_RUN_PACKAGES=(cmake ninja-build make g++ libncurses-dev)
# Building and running every test, and making and checking the Debian package: the test
# libraries, clang, tmux for the end-to-end tests, strace and the process tools (procps) for
# the signal tests, ACLs, locales and extra terminfo entries (kitty's and foot's among them) for
# the terminal tests, an X server with real terminal emulators, key events, the selection and
# screenshots for the X test (optional: a terminal a distribution lacks is left out of it), and
# dpkg-dev, file and lintian for the package.
DIRIRUDE_TEST_PACKAGES=("${DIRIRUDE_RUN_PACKAGES[@]}" clang libgtest-dev tmux strace procps acl
  locales ncurses-base ncurses-term kitty-terminfo foot-terminfo util-linux
  dpkg-dev file lintian
  "xvfb?" "xdotool?" "xclip?" "imagemagick?" "xterm?" "rxvt-unicode?" "stterm?" "mlterm?" "kitty?"
  "pterm?" "screen?" "libgl1-mesa-dri?" "fonts-dejavu-core?")
# The commands of the test packages that a test looks for, each with the Debian package that
# has it: tools/test judges a test's "X is not installed" skip by these.
DIRIRUDE_TEST_COMMANDS=(Xvfb:xvfb xdotool:xdotool xclip:xclip import:imagemagick xterm:xterm
  urxvt:rxvt-unicode st:stterm mlterm:mlterm kitty:kitty pterm:pterm screen:screen tmux:tmux
  strace:strace setfacl:acl localedef:locales clang++:clang pgrep:procps setpriv:util-linux
  tic:ncurses-bin dpkg-shlibdeps:dpkg-dev lintian:lintian)
# CI also builds the benchmarks (Google Benchmark) and reads the installed package's manual page.
DIRIRUDE_CI_PACKAGES=("${DIRIRUDE_TEST_PACKAGES[@]}" libbenchmark-dev man-db)

# What tools/run-example installs: the run list, without g++ where the machine has a C++
# compiler already ($CXX, c++, g++ or clang++), which the presets then use.
packages_for_build() {
  local pkg cxx=${CXX:-}
  local have=false
  if [[ -n $cxx ]] && command -v "${cxx%% *}" >/dev/null 2>&1; then have=true; fi
  command -v c++ >/dev/null 2>&1 || command -v g++ >/dev/null 2>&1 ||
    command -v clang++ >/dev/null 2>&1 && have=true
  for pkg in "${DIRIRUDE_RUN_PACKAGES[@]}"; do
    [[ $pkg == g++ && $have == true ]] || echo "$pkg"
  done
}

# Ends the calling script when CMake is older than the 3.25 the presets need, saying where a
# newer one comes from.
cmake_check() {
  local who=$1 version
  version=$(cmake --version 2>/dev/null | sed -n 's/^cmake version \([0-9.]*\).*/\1/p')
  [[ -n $version ]] || { echo "$who: cmake is not installed" >&2; exit 1; }
  if [[ $(printf '%s\n' 3.25 "$version" | sort -V | head -1) != 3.25 ]]; then
    echo "$who: CMake $version is too old: 3.25 or newer is needed (Debian 12, Ubuntu 24.04" \
      "and later have it; Debian 11: bullseye-backports; Ubuntu 22.04: Kitware's APT" \
      "repository or 'pip install cmake')" >&2
    exit 1
  fi
}

# True when the Debian package is installed. (Output is read whole before it is matched: with
# pipefail, grep -q ending the pipe early would make the writer's SIGPIPE the pipe's result.)
packages_installed() {
  local status
  status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null) || return 1
  [[ $status == ii* ]]
}

# True when apt can install the package (its lists name a version of it).
packages_available() {
  local policy
  policy=$(apt-cache policy "$1" 2>/dev/null) || return 1
  [[ $policy =~ Candidate:\ [^\(] ]]
}

# The Debian package that has a command of DIRIRUDE_TEST_COMMANDS, or nothing.
packages_of_command() {
  local entry
  for entry in "${DIRIRUDE_TEST_COMMANDS[@]}"; do
    [[ ${entry%%:*} == "$1" ]] && { echo "${entry#*:}"; return 0; }
  done
  return 1
}

# apt-get update, its output kept in the file of the second argument (the first is the name to
# speak as). True when at least one source answered, showing what failed of the others; false
# when none could be reached (no network, or a mirror that is down). Any other failure is shown
# and ends the calling script.
packages_update() {
  local log=$2
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q >"$log" 2>&1 || true
  if grep -q '^Err:' "$log"; then
    grep -qE '^(Hit|Get):' "$log" || return 1
    grep -E '^(W|E): ' "$log" | grep -v 'Some index files failed' >&2 || true
  else
    if grep -q '^E: ' "$log"; then
      cat "$log" >&2
      echo "$1: apt-get update failed" >&2
      rm -f "$log"
      exit 1
    fi
  fi
}

# The reason apt gave for the first source it could not fetch, such as "Temporary failure
# resolving" and the archive's host, from the log of packages_update.
packages_update_reason() {
  awk '/^Err:/ { getline; sub(/^ +/, ""); print; exit }' "$1"
}

# Installs the packages of the arguments that are missing, saying which; the first argument is
# the name to speak as. A package written with a trailing "?" is optional: installed where the
# distribution has it, and passed over (the tests that need it skip) where it has not, or where
# nothing can be installed. Without root and without sudo, missing required packages end the
# calling script with exit code 1 and the command that installs them; so does a package
# archive that cannot be reached, in one line naming the missing packages.
packages_install() {
  local who=$1
  shift
  if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "$who: no dpkg here, so nothing is installed: see README.md for the prerequisites" >&2
    return 0
  fi
  local missing=() optional=() pkg name
  for pkg in "$@"; do
    name=${pkg%\?}
    [[ " ${missing[*]} ${optional[*]} " == *" $name "* ]] || packages_installed "$name" && continue
    if [[ $pkg == *\? ]]; then optional+=("$name"); else missing+=("$name"); fi
  done
  ((${#missing[@]} + ${#optional[@]})) || return 0
  local as_root=()
  if ((EUID != 0)); then
    if ! command -v sudo >/dev/null 2>&1; then
      packages_without_root "$who"
      return 0
    fi
    as_root=(sudo)
  fi
  echo "$who: updating the package lists${as_root:+ through sudo}"
  local log
  log=$(mktemp -t dirirude-apt.XXXXXX)
  if ! packages_update "$who" "$log"; then
    local reason
    reason=$(packages_update_reason "$log")
    rm -f "$log"
    if ((${#missing[@]})); then
      echo "$who: the package archive cannot be reached (${reason:-apt-get update failed}), so" \
        "these Debian packages cannot be installed: ${missing[*]}${optional:+ ${optional[*]}}" >&2
      exit 1
    fi
    echo "$who: the package archive cannot be reached (${reason:-apt-get update failed}), so" \
      "these optional Debian packages are not installed and the tests that need them skip:" \
      "${optional[*]}"
    return 0
  fi
  rm -f "$log"
  local install=("${missing[@]}") absent=()
  for pkg in "${optional[@]}"; do
    if packages_available "$pkg"; then install+=("$pkg"); else absent+=("$pkg"); fi
  done
  ((${#absent[@]} == 0)) ||
    echo "$who: not in this distribution, so the tests that need them skip: ${absent[*]}"
  ((${#install[@]})) || return 0
  echo "$who: installing the missing Debian packages${as_root:+ through sudo}: ${install[*]}"
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends "${install[@]}" </dev/null
}

# Without root and without sudo: missing required packages end the calling script with the
# command that installs them; missing optional ones are named, with what their absence does.
# Reads packages_install's missing and optional lists.
packages_without_root() {
  local who=$1 pkg offer=("${missing[@]}")
  for pkg in "${optional[@]}"; do packages_available "$pkg" && offer+=("$pkg"); done
  if ((${#missing[@]} == 0)); then
    ((${#offer[@]})) || return 0
    echo "$who: optional Debian packages are missing: ${offer[*]}; the tests that need them" \
      "skip, and a skip of what this distribution has fails its step. Install them as root:" >&2
    echo "    apt-get install -y -q --no-install-recommends ${offer[*]}" >&2
    return 0
  fi
  echo "$who: these Debian packages are missing: ${offer[*]}" >&2
  echo "$who: install them as root, then run me again:" >&2
  echo "    apt-get update -q && apt-get install -y -q --no-install-recommends ${offer[*]}" >&2
  exit 1
}
