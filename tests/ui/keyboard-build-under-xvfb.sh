#!/usr/bin/env bash
# The window in a real X server, driven by the keyboard alone, as a user without a mouse
# would: open a project, Tab to the drop zone, Enter, type the app's path in the dialog,
# Ctrl+B, accept the proposed image, and find the finished image (our own hdiutil makes it;
# 7-Zip reads it). Skipped (exit 77) only when no X server can be started.
# With "terminate", the process gets SIGTERM while the build converts its image, as at the
# end of a session: it must end with status 143 having cleaned up as a stopped build does,
# with no image, no partial file, no work or mount folder and no attachment record left.
# Usage: keyboard-build-under-xvfb.sh BIN_DIR SOURCE_DIR [terminate]
set -euo pipefail
bin_dir=$(cd "$1" && pwd) source_dir=$(cd "$2" && pwd) mode=${3:-build}

if ! command -v xvfb-run >/dev/null || ! xvfb-run -a true >/dev/null 2>&1; then
  echo "SKIP: Xvfb cannot start here (scripts/bootstrap installs xvfb)"; exit 77
fi
command -v xdotool >/dev/null || { echo "FAIL: xdotool is not installed (scripts/bootstrap installs it)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/tmp" "$work/home"
cp -R "$source_dir/examples/Sample.app" "$work/in/"
cat > "$work/Design.vorlap" <<'JSON'
{"appName": "Sample", "windowSize": [540, 380], "iconSize": 96,
 "iconPositions": {"app": [150, 190], "applications": [390, 190]}}
JSON

# In terminate mode the build's hdiutil is a wrapper whose convert waits for a go-ahead, so
# the signal surely lands while that step runs.
if [ "$mode" = terminate ]; then
  mkdir "$work/wrapper"
  cat > "$work/wrapper/hdiutil" <<WRAP
#!/usr/bin/env bash
if [ "\$1" = convert ]; then
  touch "$work/convert-started"
  until [ -e "$work/convert-go" ]; do sleep 0.1; done
fi
exec "$bin_dir/hdiutil" "\$@"
WRAP
  chmod +x "$work/wrapper/hdiutil"
fi

# What runs inside the X server. Every wait polls with a deadline; the only sleeps are the
# short settles after keys, while Qt takes them in.
cat > "$work/drive.sh" <<'DRIVE'
set -euo pipefail
work=$1 bin_dir=$2 mode=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
window_named() { # waits up to 30 s for a window whose title matches $1; prints its id
  local deadline=$((SECONDS + 30)) id
  while [ $SECONDS -lt $deadline ]; do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}
keys() { xdotool key --clearmodifiers --delay 60 "$@"; sleep 0.3; }

"$bin_dir/vorlap" "$work/Design.vorlap" > "$work/vorlap.log" 2>&1 &
vorlap=$!
trap 'kill $vorlap 2>/dev/null || true' EXIT
main=$(window_named 'Design\.vorlap') || fail "no window titled after the project: $(cat "$work/vorlap.log")"
xdotool windowfocus --sync "$main"; sleep 0.3

# Slider, Choose image, Paste, Open; Save and Build wait for an app: the fifth stop is the
# drop zone, which Enter opens.
keys Tab Tab Tab Tab
keys Return
dialog=$(window_named '^Choose Application$') || fail "Enter on the drop zone opened no dialog"
xdotool windowfocus --sync "$dialog"; sleep 0.3
xdotool type --delay 20 "$work/in/Sample.app"; sleep 0.3
keys Return
deadline=$((SECONDS + 10))
while xdotool search --onlyvisible --name '^Choose Application$' >/dev/null 2>&1; do
  [ $SECONDS -lt $deadline ] || fail "the dialog did not take the typed path"
  sleep 0.2
done

xdotool windowfocus --sync "$main"; sleep 0.3
keys ctrl+b
save=$(window_named '^Save Disk Image$') || fail "Ctrl+B asked for no place to save"
xdotool windowfocus --sync "$save"; sleep 0.3
keys Return # the proposed Sample.dmg beside the app

if [ "$mode" = terminate ]; then
  deadline=$((SECONDS + 60))
  until [ -e "$work/convert-started" ]; do
    [ $SECONDS -lt $deadline ] || fail "the build never reached its convert step: $(cat "$work/vorlap.log")"
    sleep 0.1
  done
  kill -TERM $vorlap
  sleep 0.5 # the signal is taken while the step still runs
  touch "$work/convert-go"
  (for _ in $(seq 600); do sleep 0.1; done; kill -KILL $vorlap 2>/dev/null) & watchdog=$!
  status=0
  wait $vorlap || status=$?
  kill $watchdog 2>/dev/null || true
  [ $status -eq 143 ] || fail "vorlap ended with status $status after SIGTERM, not 143 (137: still running a minute later): $(cat "$work/vorlap.log")"
  exit 0
fi

deadline=$((SECONDS + 120))
until [ -s "$work/in/Sample.dmg" ] && ! ls "$work/tmp" | grep -q '^vorlap-'; do
  [ $SECONDS -lt $deadline ] || fail "no finished image after two minutes"
  kill -0 $vorlap 2>/dev/null || fail "vorlap ended: $(cat "$work/vorlap.log")"
  sleep 0.5
done
DRIVE

wrapper_path=
if [ "$mode" = terminate ]; then wrapper_path=$work/wrapper:; fi
env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u QT_QPA_PLATFORMTHEME \
  HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_STATE_HOME="$work/home/.state" \
  XDG_DATA_HOME="$work/home/.local" TMPDIR="$work/tmp" QT_QPA_PLATFORM=xcb \
  PATH="$wrapper_path$PATH" \
  xvfb-run -a -s "-screen 0 1280x800x24" bash "$work/drive.sh" "$work" "$bin_dir" "$mode"

if [ "$mode" = terminate ]; then
  left=$(cd "$work" && find tmp in home/.state -mindepth 1 \( -name 'vorlap-*' -o -name '.vorlap-*' -o -name '*.dmg' \
    -o -path 'home/.state/vorlap/hdiutil/*' ! -path 'home/.state/vorlap/hdiutil/items' \) -print)
  [ -z "$left" ] || { echo "FAIL: left behind after SIGTERM during the build:" >&2; echo "$left" >&2; exit 1; }
  echo "SIGTERM during a build under Xvfb OK: status 143, nothing left behind"
  exit 0
fi

listing=$(7zz l "$work/in/Sample.dmg")
for item in Sample.app Applications .DS_Store; do
  grep -q -- "$item" <<<"$listing" || { echo "FAIL: $item missing from the image" >&2; exit 1; }
done
echo "keyboard build under Xvfb OK"
