#!/bin/sh
# The leftover check against a build folder of its own: a program of that
# folder still running is named, ended, and fails the check; with none left
# the check passes.
check="$(dirname "$0")/check-no-program-left.sh"
build=$(mktemp -d "${TMPDIR:-/tmp}/orvixcheck-XXXXXX") || exit 1
trap 'rm -rf "$build"' EXIT
mkdir -p "$build/bin" && cp "$(command -v sleep)" "$build/bin/orvixdial" || exit 1

sh "$check" "$build" > /dev/null || { echo "FAIL: an empty build folder does not pass"; exit 1; }

"$build/bin/orvixdial" 300 &
left=$!
out=$(sh "$check" "$build")
status=$?
wait "$left"
ended=$?
[ "$status" -ne 0 ] || { echo "FAIL: a program left running passes: $out"; exit 1; }
echo "$out" | grep -q "^$left $build/bin/orvixdial\$" || { echo "FAIL: not named: $out"; exit 1; }
[ "$ended" -eq 137 ] || { echo "FAIL: the program was not ended ($ended)"; exit 1; }
echo "PASS"
