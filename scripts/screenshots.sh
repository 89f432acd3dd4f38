#!/usr/bin/env bash
# Writes pictures of the window's main states into a folder, for people to look at:
#   screenshots.sh path/to/db-client OUT_DIR
# Every run uses a fresh, temporary workspace folder and the offscreen platform.
set -euo pipefail
client=$1
out=$2
mkdir -p "$out"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_DATA_HOME=$home QT_QPA_PLATFORM=offscreen
unset DB_CLIENT_TABLE DB_CLIENT_TAB DB_CLIENT_MODAL DB_CLIENT_ERROR DB_CLIENT_CONFIRM

shot() {  # name, then [VAR=value ...] program options
  local name=$1
  shift
  env "$@" --screenshot "$out/$name.png"
  echo "$out/$name.png"
}

shot demo-workspace "$client" --size 1280x800
shot data-tab DB_CLIENT_TAB=data "$client" --size 1280x800
shot structure-tab DB_CLIENT_TAB=structure "$client" --size 1280x800
shot status-pinned "$client" --status --size 1280x800
shot empty-workspace "$client" --empty --size 1280x800

# A narrow window with the sidebar shown over the scrim: opened through automation.
printf '%s\n' '{"cmd":"action","target":"db.sidebar.toggle"}' '{"cmd":"wait_idle"}' \
  "{\"cmd\":\"screenshot\",\"path\":\"$out/narrow-sidebar.png\"}" |
  "$client" --automation --size 819x800 >/dev/null
echo "$out/narrow-sidebar.png"
