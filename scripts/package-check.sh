#!/usr/bin/env bash
# Installs the build into a staging folder and plays the installed door there, then builds the
# Debian package and checks its contents and declared dependencies. With TRIVOLANT_TRY_DEB=1
# (and root) the package is also installed with apt-get, its programs run, and it is removed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
stage=$(mktemp -d "${TMPDIR:-/tmp}/trivolant-stage.XXXXXX")
trap 'rm -rf "$stage"' EXIT

DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null
/usr/bin/python3 tests/e2e/installed_door.py "$stage/usr"

(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/trivolant_*.deb | head -n 1)
/usr/bin/python3 tests/e2e/installed_door.py --package "$deb"

if [ "${TRIVOLANT_TRY_DEB:-0}" = 1 ] && [ "$(id -u)" -eq 0 ]; then
  if dpkg-query -W -f='${Status}' trivolant 2>/dev/null | grep -q "install ok installed"; then
    echo "package-check: trivolant is installed already; not trying the package" >&2
    exit 1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$(readlink -f "$deb")" >/dev/null
  status=0
  /usr/bin/python3 tests/e2e/installed_door.py /usr || status=$?
  man -w trivolant >/dev/null && man -w trivolant-players >/dev/null || status=1
  DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq trivolant >/dev/null
  exit $status
fi
