#!/bin/sh
# lintian --pedantic on the three packages: no error and no warning, and
# every other tag it shows explained in docs/packaging.md. Ends 77 (the
# test is skipped) without lintian.
# Usage: lintian_test.sh BUILD_DIR DOCS_FILE
set -eu
build=$1
docs=$2
src=$(cd "$(dirname "$0")" && pwd)
. "$src/common.sh"
command -v lintian >/dev/null 2>&1 || { echo "no lintian: skipped"; exit 77; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
(cd "$build" && cpack -G DEB -B "$tmp/out" >"$tmp/cpack.log" 2>&1) ||
  { cat "$tmp/cpack.log" >&2; fail "cpack -G DEB"; }
# Every level of tag shown (--info would only explain them), and those the
# packages override (O:), whose reasons the documentation gives too.
lintian --pedantic --display-info --display-experimental --show-overrides \
  --tag-display-limit 0 "$tmp"/out/*.deb >"$tmp/lintian.log" 2>&1 || true
# Tag lines: "X: package[ type]: tag [details]".
grep -E '^[EWIPXO]: ' "$tmp/lintian.log" >"$tmp/tags" || true
if grep -E '^[EW]: ' "$tmp/tags" >&2; then
  fail "lintian has errors or warnings (above)"
fi
sed -E 's/^[EWIPXO]: [^:]+: ([^ ]+).*/\1/' "$tmp/tags" | sort -u >"$tmp/names"
while read -r tag; do
  grep -q -- "$tag" "$docs" ||
    fail "lintian says $tag, which $(basename "$docs") does not explain"
done <"$tmp/names"
echo "lintian --pedantic: $(wc -l <"$tmp/tags") tags, each explained"
