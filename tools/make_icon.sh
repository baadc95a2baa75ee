#!/usr/bin/env bash
# Draws the program icon (a gold clock face on a dark rounded tile, with a red bar for
# "blocked") and writes res/app.ico with the sizes Windows asks for.
set -euo pipefail
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
convert -size 256x256 xc:none \
  -fill '#1b1b22' -stroke '#3a3a46' -strokewidth 6 -draw 'roundrectangle 8,8 247,247 48,48' \
  -fill none -stroke '#e8b84a' -strokewidth 18 -draw 'circle 128,128 128,44' \
  -stroke '#f2efe6' -strokewidth 14 -draw 'line 128,128 128,74' -draw 'line 128,128 170,150' \
  -fill '#e8b84a' -stroke none -draw 'circle 128,128 128,116' \
  -fill '#d9534f' -draw 'roundrectangle 150,186 236,222 14,14' \
  "$tmp/icon.png"
convert "$tmp/icon.png" -define icon:auto-resize=256,64,48,32,24,16 res/app.ico
