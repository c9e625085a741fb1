#!/usr/bin/env bash
# Installs the build into a staging folder and plays the installed door there, then builds the
# Debian packages (trivolant and liblintelkit-dev), checks their contents, declared dependencies
# and documents, builds and plays the example door against the packaged kit, and runs lintian on
# both, which must find no error and no warning. With TRIVOLANT_TRY_DEB=1 (and root) both
# packages are also installed with apt-get, the door's programs run, the example door built
# against the installed kit (found with no path given) and played, and both are removed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
export TRIVOLANT_BUILD=$(readlink -f "$build")
stage=$(mktemp -d "${TMPDIR:-/tmp}/trivolant-stage.XXXXXX")
trap 'rm -rf "$stage"' EXIT

DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null
/usr/bin/python3 tests/e2e/installed_door.py "$stage/usr"

rm -f "$build"/trivolant_*.deb "$build"/liblintelkit-dev_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/trivolant_*.deb)
kit=$(ls "$build"/liblintelkit-dev_*.deb)
/usr/bin/python3 tests/e2e/installed_door.py --package "$deb"
/usr/bin/python3 tests/kit/test_installed_kit.py --package "$kit"
# The tags kept below lintian's warnings, and why, are listed in docs/development.md.
lintian --fail-on error,warning "$deb" "$kit" 2> >(grep -v 'running with root privileges' >&2)
echo "lintian: no errors, no warnings in $(basename "$deb") and $(basename "$kit")"

if [ "${TRIVOLANT_TRY_DEB:-0}" = 1 ] && [ "$(id -u)" -eq 0 ]; then
  for package in trivolant liblintelkit-dev; do
    if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      echo "package-check: $package is installed already; not trying the packages" >&2
      exit 1
    fi
  done
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$(readlink -f "$deb")" "$(readlink -f "$kit")" >/dev/null
  status=0
  /usr/bin/python3 tests/e2e/installed_door.py /usr || status=$?
  man -w trivolant >/dev/null && man -w trivolant-players >/dev/null || status=1
  /usr/bin/python3 tests/kit/test_installed_kit.py --installed /usr || status=$?
  DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq trivolant liblintelkit-dev >/dev/null
  exit $status
fi
