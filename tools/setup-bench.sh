#!/usr/bin/env bash
# Installs the LV2 plug-ins the peer benchmark (brelm_peer_bench) compares against, and the
# caps LADSPA set with its header for the saturator bench's caps Saturate line (brelm_bench sat).
# Not part of the test set-up: only a machine that runs the peer benchmark needs them.
# Safe to run again: apt skips what is already there.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

packages=(
  lsp-plugins-lv2
  x42-plugins
  calf-plugins
  dragonfly-reverb-lv2
  zam-plugins
  guitarix-lv2
  caps
  ladspa-sdk
  valgrind
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
