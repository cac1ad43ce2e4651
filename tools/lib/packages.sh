# Shared by tools/run-example, tools/test and .ci/run (sourced, never run on its own): the
# Debian packages each of them needs, and the install of those missing (through sudo when not
# root). On a system without dpkg it only points to the prerequisites in README.md.

# Building and running the editor.
DIRIRUDE_RUN_PACKAGES=(cmake ninja-build g++ libncurses-dev)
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
  "libgl1-mesa-dri?" "fonts-dejavu-core?")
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

# True when the Debian package is installed.
packages_installed() {
  dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null | grep -q '^ii'
}

# True when apt can install the package (its lists name a version of it).
packages_available() {
  apt-cache policy "$1" 2>/dev/null | grep -q 'Candidate: [^(]'
}

# Installs the packages of the arguments that are missing, saying which; the first argument is
# the name to speak as. A package written with a trailing "?" is optional: installed where the
# distribution has it, and passed over (the tests that need it skip) where it has not, or where
# nothing can be installed. Without root and without sudo, missing required packages end the
# calling script with exit code 1 and the command that installs them.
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
      if ((${#missing[@]} == 0)); then
        echo "$who: optional Debian packages are missing (the tests that need them skip):" \
          "${optional[*]}" >&2
        return 0
      fi
      local offer=("${missing[@]}")
      for pkg in "${optional[@]}"; do packages_available "$pkg" && offer+=("$pkg"); done
      echo "$who: these Debian packages are missing: ${offer[*]}" >&2
      echo "$who: install them as root, then run me again:" >&2
      echo "    apt-get update -q && apt-get install -y -q --no-install-recommends ${offer[*]}" >&2
      exit 1
    fi
    as_root=(sudo)
  fi
  echo "$who: updating the package lists${as_root:+ through sudo}"
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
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
