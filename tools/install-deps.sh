#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when some are
# missing and we may (root). Others get the list to install themselves.
set -euo pipefail
packages=(
  build-essential cmake pkg-config python3
  libsqlite3-dev libgtest-dev libgmock-dev libbenchmark-dev libgcrypt20-dev
  libcpp-httplib-dev libcurl4-openssl-dev libgpgme-dev gnupg nettle-dev libssl-dev openssl
  chromium wrk python3-aiosmtpd
  clang clang-format clang-tidy libclang-rt-14-dev
  libpq-dev postgresql nginx-light postgresql-15-auto-failover pg-auto-failover-cli
  libboost-dev libintelrdfpmath-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The browser test needs Node.js 20 or later with npm, newer than Debian's;
# machines bring their own, so Debian's are only the fallback when missing.
command -v node > /dev/null || missing+=(nodejs)
command -v npm > /dev/null || missing+=(npm)
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}"
