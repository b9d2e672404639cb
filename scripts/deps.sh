#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the host programs need.
set -euo pipefail
PKGS="cmake g++ clang make libgtest-dev libgmock-dev libbenchmark-dev zint libzint-dev libpng-dev libleptonica-dev libzxing-dev pkg-config"
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
fi
