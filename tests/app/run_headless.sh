#!/usr/bin/env bash
# scripts/run as a new user would start it on a fresh headless machine: no terminal, no session
# bus, no keyring, no password, but a display (Xvfb), on which a keyring started behind the
# script's back would show its password prompt. Ten starts in a row must each reach the
# client's first screen without any prompt, and a TERM or HUP sent to scripts/run alone (not
# its process group) must end the client, the fake service, the keyring and the private bus
# within seconds and leave no throwaway folder behind.
# VELMORA_RUN_STARTS changes the number of starts; VELMORA_RUN_SCREENSHOTS names a folder that
# receives a picture of the screen of each start (xwd).
set -euo pipefail
source_dir="$1"
build_dir="$2"
starts="${VELMORA_RUN_STARTS:-10}"
shots="${VELMORA_RUN_SCREENSHOTS:-}"
for tool in xvfb-run xwininfo; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup installs it)"; exit 77; }
done

work="$(mktemp -d -t velmora-run-test.XXXXXX)"
pid=""
# The processes of one start: everything carries its home folder in its environment, whatever
# process group or session it moved to.
started_here() {
  grep -lzx "HOME=$home" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3 || true
}
kill_leftovers() {
  if [ -n "$pid" ]; then kill -TERM -- "-$pid" 2>/dev/null || true; fi
  local left
  left=$(started_here)
  if [ -n "$left" ]; then kill -KILL $left 2>/dev/null || true; fi
}
finish() {
  if [ -n "${home:-}" ]; then kill_leftovers; fi
  rm -rf "$work"
}
trap finish EXIT

fail() {
  echo "FAIL (start $start): $*"
  echo "--- output of scripts/run ---"
  cat "$log"
  exit 1
}

# A window of a keyring prompt, or a prompter or second keyring process.
check_no_prompt() {
  local windows
  windows=$(DISPLAY="$display" XAUTHORITY="$xauth" xwininfo -root -tree 2>/dev/null) ||
    fail "the display could not be read"
  if grep -iE '"[^"]*(keyring|password|passphrase|unlock|密码|密钥)[^"]*"' <<<"$windows"; then
    fail "a prompt window is on the display"
  fi
  local p prompters=0 keyrings=0
  for p in $(started_here); do
    case "$(cat "/proc/$p/comm" 2>/dev/null)" in
      gcr-prompter*) prompters=$((prompters + 1)) ;;
      gnome-keyring-d*) keyrings=$((keyrings + 1)) ;;
    esac
  done
  [ "$prompters" = 0 ] || fail "a keyring prompter is running"
  [ "$keyrings" = 1 ] || fail "$keyrings keyrings are running instead of the script's own one"
}

for start in $(seq 1 "$starts"); do
  run="$work/$start"
  home="$run/home"
  mkdir -p "$home" "$run/tmp"
  log="$run/run.log"
  # The shell between xvfb-run and scripts/run tells its id and the display, then becomes it.
  env -i PATH="$PATH" HOME="$home" TMPDIR="$run/tmp" LANG=C.UTF-8 VELMORA_BUILD_DIR="$build_dir" \
    setsid timeout 120 xvfb-run -a -s "-screen 0 1280x800x24" bash -c \
    'printf "%s\n%s\n%s\n" "$$" "$DISPLAY" "${XAUTHORITY:-}" >"$1.tmp"; mv "$1.tmp" "$1"; exec bash "$2"' \
    _ "$run/ids" "$source_dir/scripts/run" </dev/null >"$log" 2>&1 &
  pid=$!

  ready=0
  for _ in $(seq 1 600); do
    if [ -f "$run/ids" ] && grep -q "Start-up finished; showing the privacy consent screen" "$log"; then
      ready=1
      break
    fi
    kill -0 "$pid" 2>/dev/null || fail "scripts/run ended before the client started"
    sleep 0.1
  done
  [ "$ready" = 1 ] || fail "no start-up line within 60 seconds"
  { read -r script_pid; read -r display; read -r xauth; } <"$run/ids"
  grep -q "the sign-in is kept only for this run" "$log" || fail "the throwaway keyring was not announced"
  ls "$run/tmp" | grep -q '^velmora-keyring\.' || fail "no throwaway keyring folder while running"
  [ -d "$home/.local/share/com.kestrio/Qimu Linli" ] || fail "the product data folder is missing"
  # The demo sign-in, the last user of the keyring before the client, is over by now.
  check_no_prompt
  if [ -n "$shots" ] && command -v xwd >/dev/null; then
    mkdir -p "$shots"
    sleep 1
    DISPLAY="$display" XAUTHORITY="$xauth" xwd -root -silent >"$shots/start-$start.xwd" || true
  fi

  # Alternately a TERM (a supervisor, a test harness) and a HUP (a closed terminal), to the
  # script alone.
  signal=TERM
  [ $((start % 2)) = 0 ] && signal=HUP
  kill "-$signal" "$script_pid"
  stopped=0
  for _ in $(seq 1 100); do
    if [ -z "$(started_here)" ]; then
      stopped=1
      break
    fi
    sleep 0.1
  done
  if [ "$stopped" = 0 ]; then
    ps -o pid,pgid,sid,args -p "$(started_here | paste -sd,)" || true
    fail "processes still run 10 seconds after a $signal to scripts/run"
  fi
  wait "$pid" 2>/dev/null || true
  pid=""
  if ls "$run/tmp" | grep -q '^velmora-keyring\.'; then fail "the throwaway keyring was left behind"; fi
  if ls "$run/tmp" | grep -q '^velmora-fake-service\.'; then fail "the fake service's log was left behind"; fi
  rm -rf "$run"
done
home=""
echo "PASS: $starts starts of scripts/run reached the client without a prompt and stopped when told"
