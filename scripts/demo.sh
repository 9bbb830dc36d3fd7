#!/usr/bin/env bash
# The window against the simulated interface: k415-sim serves a K415-7C with an encoder on a
# pseudo-terminal, and Quorel finds it there. The simulator stops when the window closes.
#   scripts/demo.sh BUILD_DIR [ENCODER]     (./run demo [ENCODER] calls this)
set -euo pipefail

build=${1:?usage: scripts/demo.sh BUILD_DIR [ENCODER]}
encoder=${2:-vorkan-4}
sim=$build/sim/k415-sim
app=$build/src/app/quorel

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "There is no display to show the window on. Run the demo on a virtual one:"
    echo "    xvfb-run -a ./run demo${2:+ $2}"
    exit 1
fi
for program in "$sim" "$app"; do
    [ -x "$program" ] || { echo "Not built: $program" >&2; exit 1; }
done

work=$(mktemp -d)
sim_pid=
tail_pid=
stop_simulator() {
    [ -n "$tail_pid" ] && kill "$tail_pid" 2>/dev/null
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap stop_simulator EXIT
trap 'exit 130' INT TERM

# The simulator prints its terminal's path on its first line. When the demo runs in a terminal, the
# simulator reads its control lines from it ("detach", "attach cirvex-22", "fault crc", "unplug",
# "plug", see sim/README.md), so a technician can pull the encoder or the cable while the window runs.
control=/dev/null
[ -t 0 ] && control=/dev/stdin
"$sim" --encoder "$encoder" --rpm 30 --link "$work/ttyK415" <"$control" >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
for _ in $(seq 100); do
    [ -s "$work/sim.out" ] && break
    if ! kill -0 "$sim_pid" 2>/dev/null; then
        cat "$work/sim.err" >&2
        exit 1
    fi
    sleep 0.05
done
port=$(head -n 1 "$work/sim.out")
if [ -z "$port" ]; then
    echo "k415-sim did not start:" >&2
    cat "$work/sim.err" >&2
    exit 1
fi
echo "Simulated K415-7C with a $encoder on $port (link $work/ttyK415)"
if [ -t 0 ]; then
    echo "Type simulator control lines here, e.g. detach, attach $encoder, fault crc, unplug, plug."
    tail -n +2 -f "$work/sim.out" &   # the simulator's answers to them
    tail_pid=$!
fi

# The update check talks to loopback only: nothing listens on port 9, so it reports no internet.
# Its stored answer lives in the demo's own configuration folder, removed with the demo: "Never"
# clicked here does not silence the installed program, and "Yes" does not let it connect.
mkdir -p "$work/config"
QUOREL_EXTRA_PORTS="$work/ttyK415" \
QUOREL_MANIFEST_URL=http://127.0.0.1:9/software-manifest.csv \
QUOREL_PROBE_HOSTS=127.0.0.1:9,127.0.0.1:9 \
XDG_CONFIG_HOME="$work/config" \
    "$app"
