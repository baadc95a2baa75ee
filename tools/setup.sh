#!/usr/bin/env bash
# Installs, only when missing, every Debian package the build and the tests need, the
# locales that tests run under, and the emoji font that Wine draws emoji with (from npm).
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config clang-format git python3 python3-pytest python3-pytest-xdist
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
  wine64 xvfb xdotool imagemagick
  nlohmann-json3-dev libgtest-dev googletest libssl-dev libbenchmark-dev
  fonts-noto-cjk fonts-symbola fonts-dejavu-core fontconfig locales
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# npm may come with a Node.js installed otherwise.
command -v npm >/dev/null || missing+=(npm)

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Tests run under a Traditional Chinese and a German system. Wine takes the code pages from
# the locale's name alone, but without the locale itself it cannot pass a file name that is
# not ASCII on to Linux.
for locale in zh_TW de_DE; do
  if ! locale -a | grep -qx "$locale.utf8"; then
    echo "installing: locale $locale.UTF-8"
    "${sudo_cmd[@]}" localedef -i "$locale" -f UTF-8 "$locale.UTF-8"
  fi
done

# Noto Emoji, outline glyphs of every emoji (SIL Open Font License), for Wine, which draws no
# colour font. Installed for the whole system, so every Wine prefix finds it.
emoji_dir=/usr/local/share/fonts/truetype/noto-emoji
if [ ! -f "$emoji_dir/NotoEmoji-Bold.ttf" ]; then
  echo "installing: Noto Emoji"
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  (cd "$tmp" && npm pack --silent @expo-google-fonts/noto-emoji@0.4.7 >/dev/null && tar xzf ./*.tgz)
  "${sudo_cmd[@]}" install -D -m 644 "$tmp/package/LICENSE_FONT" "$emoji_dir/OFL.txt"
  "${sudo_cmd[@]}" install -m 644 "$tmp/package/400Regular/NotoEmoji_400Regular.ttf" \
    "$emoji_dir/NotoEmoji-Regular.ttf"
  "${sudo_cmd[@]}" install -m 644 "$tmp/package/700Bold/NotoEmoji_700Bold.ttf" \
    "$emoji_dir/NotoEmoji-Bold.ttf"
  "${sudo_cmd[@]}" fc-cache "$emoji_dir"
fi
