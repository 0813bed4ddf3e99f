#!/usr/bin/env bash
# tools/check-unwind-tables fails on a program that an exception cannot unwind through, and passes
# the same program when it can. The program has an empty function just before main in one section,
# so the two start at the same address: a linker that keeps the empty function's frame description
# in the search table loses main's, and main's own throw then aborts instead of reaching its catch.
# Whether it does depends on the linker; the check must say what the run shows.
set -uo pipefail
CHECK=${1:?usage: unwind_tables_catches_faults.sh TOOLS/CHECK-UNWIND-TABLES CXX [LINK-FLAGS...]}
CXX=${2:?usage: unwind_tables_catches_faults.sh TOOLS/CHECK-UNWIND-TABLES CXX [LINK-FLAGS...]}
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

cat >"$work/shadowed.cpp" <<'CPP'
__attribute__((cold, noinline)) void empty() { __builtin_unreachable(); }
__attribute__((cold)) int main() {
  try {
    throw 42;
  } catch (int x) {
    return x;
  }
}
CPP
cat >"$work/plain.cpp" <<'CPP'
#include <stdexcept>
int main() {
  try {
    throw std::runtime_error("caught");
  } catch (const std::exception&) {
    return 42;
  }
}
CPP

for name in shadowed plain; do
  if ! "$CXX" -O2 "$@" "$work/$name.cpp" -o "$work/$name" 2>"$work/$name.log"; then
    echo "FAIL $name: does not build: $(cat "$work/$name.log")"; failures=$((failures + 1)); continue
  fi
  { "$work/$name"; } >/dev/null 2>&1
  run=$?
  out=$("$CHECK" "$work/$name" 2>&1)
  check=$?
  if [ "$name" = plain ] && [ "$run" != 42 ]; then
    echo "FAIL plain: exits with $run instead of reaching its catch"; failures=$((failures + 1))
  elif [ "$run" = 42 ] && [ "$check" != 0 ]; then
    echo "FAIL $name: reaches its catch, but the check fails: $out"; failures=$((failures + 1))
  elif [ "$run" != 42 ] && { [ "$check" != 1 ] || ! grep -q " main$" <<<"$out"; }; then
    echo "FAIL $name: exits with $run, but the check (exit $check) does not name main: $out"
    failures=$((failures + 1))
  else
    echo "ok   $name (program exits with $run, check with $check)"
  fi
done
exit $((failures > 0))
