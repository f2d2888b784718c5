#!/bin/sh
# The manual pages: man and groff show them without a warning.
# Usage: man_test.sh PAGE...
set -eu
status=0
for page in "$@"; do
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$out" ] || { echo "man --warnings $page:" >&2; echo "$out" >&2; status=1; }
  out=$(groff -man -ww -z "$page" 2>&1)
  [ -z "$out" ] || { echo "groff -man -ww $page:" >&2; echo "$out" >&2; status=1; }
  [ -n "$(MANWIDTH=80 man -l "$page" 2>/dev/null)" ] ||
    { echo "man shows nothing of $page" >&2; status=1; }
done
exit "$status"
