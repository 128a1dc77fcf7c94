#!/usr/bin/env bash
# Installs the Debian packages the project needs, only when some are missing. Lists every package
# the build, the tests and the programs use, also those no other package pulls in (libxlsxwriter
# links zlib; CPack needs file and dpkg-shlibdeps).
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config ccache
    qt6-base-dev libqt6sql6-sqlite qt6-charts-dev qt6-translations-l10n
    libgl-dev libcurl4-openssl-dev libsqlite3-dev libxlsxwriter-dev zlib1g-dev libmicrohttpd-dev libsystemd-dev
    file dpkg-dev lintian desktop-file-utils systemd mmdebstrap
    python3-pyftpdlib python3-aiosmtpd python3-prometheus-client openssl poppler-utils unzip chromium sqlite3
    postgresql libqt6sql6-psql
    fonts-dejavu-core fonts-urw-base35
    clang-format
    clang libclang-rt-14-dev
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { echo "Run as root or install sudo to install: ${missing[*]}" >&2; exit 1; }
        sudo_cmd=(sudo)
    fi
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi
