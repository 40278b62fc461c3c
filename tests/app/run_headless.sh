#!/usr/bin/env bash
# scripts/run as a new user would start it on a fresh headless machine: no terminal, no session
# bus, no keyring, no password. It must start without a question, reach the client's first
# screen (its start-up log line) and leave no throwaway keyring behind once stopped.
set -euo pipefail
source_dir="$1"
build_dir="$2"
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (scripts/setup installs it)"; exit 77; }

work="$(mktemp -d -t velmora-run-test.XXXXXX)"
pid=""
finish() {
  if [ -n "$pid" ]; then kill -TERM -- "-$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap finish EXIT
mkdir -p "$work/home" "$work/tmp"
log="$work/run.log"

fail() {
  echo "FAIL: $*"
  echo "--- output of scripts/run ---"
  cat "$log"
  exit 1
}

# A bare environment: only PATH and a new home folder.
env -i PATH="$PATH" HOME="$work/home" TMPDIR="$work/tmp" LANG=C.UTF-8 VELMORA_BUILD_DIR="$build_dir" \
  setsid timeout 120 xvfb-run -a bash "$source_dir/scripts/run" </dev/null >"$log" 2>&1 &
pid=$!

started=0
for _ in $(seq 1 600); do
  if grep -q "Start-up finished; showing the privacy consent screen" "$log"; then
    started=1
    break
  fi
  kill -0 "$pid" 2>/dev/null || fail "scripts/run ended before the client started"
  sleep 0.1
done
[ "$started" = 1 ] || fail "no start-up line within 60 seconds"
grep -q "the sign-in is kept only for this run" "$log" || fail "the throwaway keyring was not announced"
ls "$work/tmp" | grep -q '^velmora-keyring\.' || fail "no throwaway keyring folder while running"
[ -d "$work/home/.local/share/com.kestrio/Qimu Linli" ] || fail "the product data folder is missing"

kill -TERM -- "-$pid"
for _ in $(seq 1 200); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "scripts/run did not stop"
pid=""
# The run's exit traps stop the keyring and the fake service and remove their folders after the
# client has gone; on a
# loaded machine (the suite runs in parallel) that takes seconds.
for _ in $(seq 1 300); do
  ls "$work/tmp" | grep -q '^velmora-\(keyring\|fake-service\)\.' || break
  sleep 0.1
done
if ls "$work/tmp" | grep -q '^velmora-keyring\.'; then fail "the throwaway keyring was left behind"; fi
if ls "$work/tmp" | grep -q '^velmora-fake-service\.'; then fail "the fake service's log was left behind"; fi
echo "PASS: scripts/run started the client headless and cleaned up"
