#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
set -euo pipefail
packages=(
  g++ cmake ninja-build pkg-config
  libsqlite3-dev libcurl4-openssl-dev libre2-dev libtomlplusplus-dev libfmt-dev libssl-dev libicu-dev
  libcpp-httplib-dev libgtest-dev libgmock-dev libbenchmark-dev openssl clang-format
  zsh
)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}" >&2
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi
