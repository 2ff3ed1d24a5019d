# Runs inside the Debian 12 root after `apt-get install ./kestrelwood_*.deb`
# (scripts/test-package pipes it to bash in the root, in a network namespace
# of its own). Starts only the installed programs, from their installed paths.
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
ok() { echo "ok: $*"; }

# Retries a check once a second, at most $1 times; the last output is kept.
retry() {
  local tries=$1
  shift
  for ((i = 0; i < tries; i++)); do
    "$@" && return 0
    sleep 1
  done
  return 1
}

# The status line of GET /health on 127.0.0.1:$1 (bash's /dev/tcp: the root
# has no HTTP client).
health_status() {
  exec 5<>"/dev/tcp/127.0.0.1/$1" || return 1
  printf 'GET /health HTTP/1.1\r\nHost: 127.0.0.1:%s\r\nConnection: close\r\n\r\n' "$1" >&5
  local line
  IFS= read -r line <&5 || true
  exec 5<&-
  printf '%s' "${line%$'\r'}"
}
answers_health() { [ "$(health_status 3030 2>/dev/null)" = "HTTP/1.1 200 OK" ]; }

started=()
stop_started() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null || true; done
  started=()
}
trap stop_started EXIT

# --- the window -----------------------------------------------------------
title="Kestrelwood - AI Code Review"
Xvfb :7 -screen 0 1400x1000x24 -nolisten tcp >/tmp/xvfb.log 2>&1 &
started+=($!)
export DISPLAY=:7
retry 30 xwininfo -root >/dev/null 2>&1 || fail "Xvfb did not start"
XDG_RUNTIME_DIR=$(mktemp -d) GDK_BACKEND=x11 DBUS_SESSION_BUS_ADDRESS=disabled: NO_AT_BRIDGE=1 \
  GTK_A11Y=none LIBGL_ALWAYS_SOFTWARE=1 /usr/bin/kestrelwood >/tmp/kestrelwood.log 2>&1 &
app=$!
started+=("$app")
window_listed() {
  xwininfo -root -tree | grep -F "\"$title\"" >/tmp/window.txt && return 0
  kill -0 "$app" 2>/dev/null || { cat /tmp/kestrelwood.log; fail "kestrelwood ended before its window showed"; }
  return 1
}
retry 120 window_listed || { cat /tmp/kestrelwood.log; fail "no window titled '$title'"; }
window=$(awk '{print $1; exit}' /tmp/window.txt)
ok "/usr/bin/kestrelwood shows its window: $(head -1 /tmp/window.txt | sed 's/^ *//')"
echo "   $(xprop -id "$window" WM_CLASS)"
stop_started

# --- the service through its installed units -------------------------------
units=/usr/lib/systemd/user
[ "$(readlink -f $units/sockets.target.wants/kestrelwood-review.socket)" = "$units/kestrelwood-review.socket" ] ||
  fail "the socket unit is not enabled for users"
systemd-analyze verify --man=no $units/kestrelwood-review.socket $units/kestrelwood-review.service ||
  fail "systemd-analyze verify refuses the user units"
ok "systemd-analyze verify accepts the user units"
listen=$(sed -n 's/^ListenStream=//p' $units/kestrelwood-review.socket)
command=$(sed -n 's/^ExecStart=//p' $units/kestrelwood-review.service)
# systemd-socket-activate does what the user manager does for the socket
# unit: listens, and starts the command with the socket on the first request.
# It holds 127.0.0.1:3030 itself, so the service cannot have bound the port:
# an answer means it served the passed socket.
systemd-socket-activate --listen="$listen" $command >/tmp/activated.log 2>&1 &
started+=($!)
retry 30 answers_health || { cat /tmp/activated.log; fail "no /health through the units ($listen, $command)"; }
grep -q "listening on http://127.0.0.1:3030" /tmp/activated.log || fail "the activated service did not start"
ok "the units' service answers /health on $listen: $(health_status 3030)"
stop_started

# --- the service by hand ---------------------------------------------------
/usr/bin/kestrelwood-review >/tmp/by-hand.log 2>&1 &
started+=($!)
retry 30 answers_health || { cat /tmp/by-hand.log; fail "no /health from the service started by hand"; }
ok "/usr/bin/kestrelwood-review started by hand answers /health: $(health_status 3030)"
stop_started
