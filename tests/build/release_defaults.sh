#!/usr/bin/env bash
# A Release configuration ships no developer record and no developer logging: DAPPLE_DEV is off
# unless asked for, and on for the other build types the developer scripts use.
set -euo pipefail
src="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
check() {
  local type="$1" want="$2"
  cmake -S "$src" -B "$tmp/$type" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DDAPPLE_TESTS=OFF -DDAPPLE_BENCH=OFF >/dev/null
  local got
  got="$(cmake -L -N "$tmp/$type" 2>/dev/null | sed -n 's/^DAPPLE_DEV:BOOL=//p')"
  if [ "$got" != "$want" ]; then
    echo "release_defaults: $type build has DAPPLE_DEV=$got, expected $want" >&2
    exit 1
  fi
}
check Release OFF
check RelWithDebInfo ON
echo "release_defaults: ok"
