#!/usr/bin/env bash
# Makes a synthetic CVS working copy: 20 x 20 x LEAVES folders under ROOT, each folder with
# CVS/Root, CVS/Repository, CVS/Entries and six source files, and a ".#." temporary file in
# every fourth folder. The temporary files' paths go to ROOT.temps, one a line.
# Usage: make_tree.sh ROOT LEAVES CVSROOT
set -euo pipefail
root=$1 leaves=$2 binding=$3

folders=("$root")
for top in $(seq 1 20); do
  folders+=("$root/module$top")
  for middle in $(seq 1 20); do
    folders+=("$root/module$top/dir$middle")
    for leaf in $(seq 1 "$leaves"); do folders+=("$root/module$top/dir$middle/leaf$leaf"); done
  done
done
printf '%s/CVS\n' "${folders[@]}" | xargs mkdir -p

sources=(main.c util.c util.h parser.y Makefile README)
entries=""
for name in "${sources[@]}"; do entries+="/$name/1.1/Mon Jan  1 00:00:00 2024//"$'\n'; done

count=0
: >"$root.temps"
for folder in "${folders[@]}"; do
  printf '%s\n' "$binding" >"$folder/CVS/Root"
  printf 'proj%s\n' "${folder#"$root"}" >"$folder/CVS/Repository"
  printf '%sD\n' "$entries" >"$folder/CVS/Entries"
  for name in "${sources[@]}"; do printf 'source of %s\n' "$name" >"$folder/$name"; done
  if [ $((count % 4)) -eq 0 ]; then printf '%s\n' "$folder/.#.main.c.1.$count" >>"$root.temps"; fi
  count=$((count + 1))
done
xargs -d '\n' -a "$root.temps" touch
