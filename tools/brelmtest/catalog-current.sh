#!/usr/bin/env bash
# Fails when the checked-in catalog differs from what the registry prints now.
# usage: catalog-current.sh BrelmTest web/brm-catalog.js
set -u
tool="$1" file="$2"
printed="$(mktemp)"
trap 'rm -f "$printed"' EXIT
if ! "$tool" --catalog "$printed"; then
  echo "BrelmTest --catalog failed"
  exit 1
fi
if ! diff -u "$file" "$printed"; then
  echo "$file is out of date: regenerate it with: BrelmTest --catalog $file"
  exit 1
fi
echo "$file matches the registry"
