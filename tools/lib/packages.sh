# Shared by tools/run-example, tools/test and .ci/run (sourced, never run on its own): the
# Debian packages each of them needs, and the install of those missing (through sudo when not
# root). On a system without dpkg it only points to the prerequisites in README.md.

# Building and running the editor.
DIRIRUDE_RUN_PACKAGES=(cmake ninja-build g++ libncurses-dev)
# Building and running every test, and making and checking the Debian package: the test
# libraries, clang, tmux for the end-to-end tests, strace and the process tools (procps) for
# the signal tests, ACLs, locales and extra terminfo entries (kitty's and foot's among them) for
# the terminal tests, an X server with real terminal emulators, key events, the selection and
# screenshots for the X test, and dpkg-dev, file and lintian for the package.
DIRIRUDE_TEST_PACKAGES=("${DIRIRUDE_RUN_PACKAGES[@]}" clang libgtest-dev tmux strace procps acl
  locales ncurses-base ncurses-term kitty-terminfo foot-terminfo util-linux
  xvfb xdotool xclip imagemagick xterm rxvt-unicode stterm mlterm kitty libgl1-mesa-dri
  fonts-dejavu-core dpkg-dev file lintian)
# CI also builds the benchmarks (Google Benchmark) and reads the installed package's manual page.
DIRIRUDE_CI_PACKAGES=("${DIRIRUDE_TEST_PACKAGES[@]}" libbenchmark-dev man-db)

# True when the Debian package is installed.
packages_installed() {
  dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null | grep -q '^ii'
}

# Installs the packages of the arguments that are missing, saying which; the first argument is
# the name to speak as. Without root and without sudo it says what to install and ends the
# calling script with exit code 1.
packages_install() {
  local who=$1
  shift
  if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "$who: no dpkg here, so nothing is installed: see README.md for the prerequisites" >&2
    return 0
  fi
  local missing=() pkg
  for pkg in "$@"; do
    packages_installed "$pkg" || missing+=("$pkg")
  done
  ((${#missing[@]})) || return 0
  local as_root=()
  if ((EUID != 0)); then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "$who: these Debian packages are missing: ${missing[*]}" >&2
      echo "$who: install them as root (apt-get install ${missing[*]}), then run me again" >&2
      exit 1
    fi
    as_root=(sudo)
  fi
  echo "$who: installing the missing Debian packages${as_root:+ through sudo}: ${missing[*]}"
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
}
