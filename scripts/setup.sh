#!/usr/bin/env bash
# Installs every Debian package the build, the application and the tests need.
# Safe to run again: it only calls apt-get when something is missing. Further package names given as
# arguments are installed as well (for scripts that need tools of their own).
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  juce-modules-source
  libasound2-dev libcurl4-gnutls-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libgl-dev
  libgtest-dev libgmock-dev libexpat1-dev libcpp-httplib-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev libsodium-dev minisign openssl
  xvfb xauth twm x11-utils fonts-dejavu-core
  ca-certificates
  dpkg-dev desktop-file-utils help2man lintian
)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
