#!/usr/bin/env bash
# Runs a command while holding this checkout's build lock, so that two builds of one tree never run at once
# (two ./run.sh started together, or ./run.sh beside ./test.sh): the second waits for the first.
# Usage: scripts/build-lock.sh <command> [<argument>...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$root/build"
exec 9>"$root/build/.lock"
if ! flock -n 9; then
  echo "Waiting for another build of this checkout to finish..." >&2
  flock 9
fi
# The command does not inherit the lock's descriptor: the lock ends with this script, not with a program
# the command may leave running.
"$@" 9>&-
