#!/usr/bin/env bash
# Runs a command with a small disk of its own, a tmpfs of 1 MiB, named to it as a Windows path in
# KESTO_SMALL_DISK. Mounting needs the right to (root): without it the command does not run, and
# the exit code 77 counts the test as skipped.
# usage: small_disk.sh COMMAND [ARG...]
set -u
disk=$(mktemp -d "${TMPDIR:-/tmp}/kesto-small-disk.XXXXXX") || exit 1
if ! mount -t tmpfs -o size=1m,mode=0777 kesto-small-disk "$disk" 2>/dev/null; then
  rmdir "$disk"
  echo "[small disk] no tmpfs can be mounted here: skipped"
  exit 77
fi
trap 'umount "$disk" && rmdir "$disk"' EXIT
export KESTO_SMALL_DISK="Z:${disk//\//\\}"
"$@"
