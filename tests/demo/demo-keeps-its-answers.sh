#!/usr/bin/env bash
# scripts/demo.sh with a stand-in for the window that stores an update answer where the window's
# preference goes ($XDG_CONFIG_HOME, else ~/.config): the answer must land in the demo's own folder,
# be gone with the demo, and leave the user's configuration untouched.
#   demo-keeps-its-answers.sh K415_SIM
set -euo pipefail
sim=${1:?usage: demo-keeps-its-answers.sh K415_SIM}
root=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

mkdir -p "$scratch/build/sim" "$scratch/build/src/app" "$scratch/home"
ln -s "$sim" "$scratch/build/sim/k415-sim"
cat >"$scratch/build/src/app/quorel" <<'STANDIN'
#!/usr/bin/env bash
config=${XDG_CONFIG_HOME:-$HOME/.config}
mkdir -p "$config"
printf '[General]\nQuorel_for_K415-7C_UpdateAllowed=0\n' >"$config/Dravik.conf"
printf '%s\n%s\n' "$config" "$QUOREL_MANIFEST_URL $QUOREL_PROBE_HOSTS" >"$STANDIN_REPORT"
STANDIN
chmod +x "$scratch/build/src/app/quorel"

HOME=$scratch/home DISPLAY=:99 STANDIN_REPORT=$scratch/report XDG_CONFIG_HOME= \
    "$root/scripts/demo.sh" "$scratch/build" </dev/null >"$scratch/demo.out" 2>&1 ||
    { cat "$scratch/demo.out"; echo "FAIL: the demo did not run"; exit 1; }

fail=0
config=$(sed -n 1p "$scratch/report")
case "$config" in
"$scratch/home"/*) echo "FAIL: the demo's configuration folder is in the user's home: $config"; fail=1 ;;
esac
[ -e "$config" ] && { echo "FAIL: the demo's configuration folder outlived the demo: $config"; fail=1; }
[ -e "$scratch/home/.config/Dravik.conf" ] && { echo "FAIL: the demo stored its answer in the user's configuration"; fail=1; }
sed -n 2p "$scratch/report" | grep -Eq '^http://127\.0\.0\.1:[0-9]+/[^ ]* (127\.0\.0\.1:[0-9]+,?)+$' ||
    { echo "FAIL: the demo's update check is not on loopback: $(sed -n 2p "$scratch/report")"; fail=1; }
[ $fail -eq 0 ] && echo "the demo kept its answer in $config, removed with it"
exit $fail
