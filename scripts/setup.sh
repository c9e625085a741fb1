#!/usr/bin/env bash
# Installs what building and testing Trivolant needs on Debian 12, only what is missing.
set -euo pipefail
packages=(cmake g++ make libncurses-dev libgtest-dev python3 python3-pyte telnet clang libclang-rt-14-dev
  # strace: the end-to-end test that counts the door's writes to the caller's line.
  strace
  # The manual pages and the Debian packages: lint and reading, the packages' dependencies,
  # lintian's verdict on them, and pkg-config for the door kit's pkg-config file.
  mandoc man-db gzip dpkg-dev file lintian pkgconf
  # The browser that renders the web standings in their test.
  chromium
  # The FTN mailer that carries the league's packets in its end-to-end test.
  binkd
  # A system clock that steps during a call, for the end-to-end test of the door's timers.
  faketime
  # The tests' stand-in for the system log: a private /dev/log (unshare, mount).
  util-linux mount)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
