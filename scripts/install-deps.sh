#!/usr/bin/env bash
# Installs every Debian 12 package the build, the tests and the benchmarks need.
# Safe to run again: packages already present are left as they are.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git ccache lld
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev libqt6opengl6-dev qt6-serialport-dev
  qt6-image-formats-plugins qt6-translations-l10n libqt6svg6 libgl-dev libxkbcommon-dev
  libsqlite3-dev sqlite3
  libcurl4-openssl-dev zlib1g-dev libssl-dev
  nlohmann-json3-dev libcpp-httplib-dev
  libcups2-dev libqrencode-dev libzint-dev libminizip-dev
  libxml2-dev libxmlsec1-dev xmlsec1
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  poppler-utils clang-format fonts-liberation2
  # The program opens these on first use (src/platform/loader) by their sonames: each library's
  # own package, which the -dev packages above bring today, is named so it stays installed.
  libcurl4 libcups2 libxmlsec1-openssl libqrencode4 libzint2.11 libminizip1
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
