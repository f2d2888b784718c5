#!/bin/sh
# Runs dos_calls in a scratch directory and compares what it prints with
# what it must print on every host, line by line.
# Usage: dos_calls_test.sh DOS_CALLS EXPECTED
set -eu
program=$1
expected=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
(cd "$tmp" && "$program" </dev/null >out.txt) ||
  { echo "FAIL: dos_calls ended with status $?" >&2; cat "$tmp/out.txt" >&2; exit 1; }
if ! diff -u "$expected" "$tmp/out.txt" >&2; then
  echo "FAIL: dos_calls printed other results (the diff above: - wanted, + got)" >&2
  exit 1
fi
echo "dos_calls: $(wc -l <"$expected") results as wanted"
