#!/usr/bin/env bash
# tools/check-format refuses a clang-format it cannot trust (missing, another version, no version)
# with exit 2 and a message naming what it found and what it needs, before laying out or checking
# any file; with the version it needs it checks the files. The clang-formats here are fakes that
# print a version and record every other call.
set -uo pipefail
CHECK=${1:?usage: check_format_versions.sh TOOLS/CHECK-FORMAT}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fake() {  # fake NAME VERSION-LINE: a clang-format-14 in $work/NAME printing that line
  mkdir -p "$work/$1"
  cat >"$work/$1/clang-format-14" <<FAKE
#!/bin/sh
if [ "\$1" = --version ]; then printf '%s\n' "$2"; exit 0; fi
echo "\$*" >>"$work/$1.calls"
FAKE
  chmod +x "$work/$1/clang-format-14"
}

# expect NAME WANT-RC PATTERN [ENV...] -- ARGS...: runs the check, its status and its message
expect() {
  local name=$1 want=$2 pattern=$3
  shift 3
  local envs=()
  while [ "$1" != -- ]; do envs+=("$1"); shift; done
  shift
  local out rc
  out=$(env "${envs[@]}" "$CHECK" "$@" 2>&1)
  rc=$?
  if [ "$rc" != "$want" ]; then
    echo "FAIL $name: exit $rc, expected $want: $out"; failures=$((failures + 1))
  elif ! grep -Eq -- "$pattern" <<<"$out"; then
    echo "FAIL $name: message does not match /$pattern/: $out"; failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

fake other 'Ubuntu clang-format version 17.0.6 (++20231209)'
fake silent ''
fake right 'Debian clang-format version 14.0.6'
P=$PATH

expect missing 2 'no-such-clang-format was not found.*clang-format 14' CLANG_FORMAT=no-such-clang-format --
expect missing_fix 2 'was not found.*clang-format 14' CLANG_FORMAT=no-such-clang-format -- --fix
expect other_version 2 'is Ubuntu clang-format version 17\.0\.6.*checked with clang-format 14' PATH="$work/other:$P" --
expect other_version_fix 2 'version 17\.0\.6.*clang-format 14' PATH="$work/other:$P" -- --fix
expect no_version 2 'of an unknown version.*clang-format 14' PATH="$work/silent:$P" --
expect right_version 0 'files laid out as .clang-format says' PATH="$work/right:$P" --

# Refused runs never reached a file; the accepted one checked them all with the fake.
for name in other silent; do
  if [ -s "$work/$name.calls" ]; then
    echo "FAIL $name: the refused clang-format was called on files"; failures=$((failures + 1))
  fi
done
if ! grep -q -- '--dry-run --Werror' "$work/right.calls" 2>/dev/null; then
  echo "FAIL right: the accepted clang-format checked no file"; failures=$((failures + 1))
fi
exit $((failures > 0))
