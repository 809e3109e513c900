#!/usr/bin/env bash
# Installs every Debian package that building, testing, the fixture scripts and
# the benchmarks use, when one is missing. Needs root (or sudo) for apt-get.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev nlohmann-json3-dev libxxhash-dev
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev fonts-dejavu-core
  clang libclang-rt-14-dev clang-format
  ffmpeg lame vorbis-tools flac opus-tools sox kid3-cli python3 python3-mutagen
  libtag1-dev hyperfine time
  xvfb xauth imagemagick
  help2man librsvg2-bin dpkg-dev file man-db desktop-file-utils appstream lintian
  exfat-fuse exfatprogs libblkid-dev
  fusefat dosfstools ntfs-3g sshfs openssh-server openssh-client util-linux
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
