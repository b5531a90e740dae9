#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
set -euo pipefail
packages=(
    cmake ninja-build g++ pkg-config ccache
    qt6-base-dev libgl-dev libqt6svg6 qt6-tools-dev qt6-l10n-tools
    libsodium-dev libicu-dev libzip-dev
    libargon2-dev libssl-dev zlib1g-dev libxml2-dev keepassxc python3-pykeepass
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev
    poppler-utils unzip age diceware time fonts-dejavu-core
    dpkg-dev librsvg2-bin lintian appstream desktop-file-utils shared-mime-info
    minisign openssl
    liboath-dev oathtool libqrencode-dev libzxcvbn-dev dbus dbus-daemon
)
missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
