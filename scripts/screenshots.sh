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

# The connection dialog: as "--connect" opens it (Name focused), with SQLite selected and
# its file field focused, and in a window narrower than the dialog.
shot connection-dialog "$client" --connect --size 1280x800
printf '%s\n' '{"cmd":"action","target":"db.modal.engine:sqlite"}' \
  '{"cmd":"action","target":"db.modal.field:file-path","text":"/home/me/notes.db"}' '{"cmd":"wait_idle"}' \
  "{\"cmd\":\"screenshot\",\"path\":\"$out/connection-dialog-sqlite.png\"}" |
  "$client" --automation --connect --size 1280x800 >/dev/null
echo "$out/connection-dialog-sqlite.png"
shot connection-dialog-narrow "$client" --connect --size 400x800

# The destructive-statement confirmation, wide and narrow.
shot confirmation "$client" --confirm --size 1280x800
shot confirmation-narrow "$client" --confirm --size 400x800

# The grids, the structure view and the schema tree.
shot data-tab-albums DB_CLIENT_TAB=data DB_CLIENT_TABLE=albums "$client" --size 1280x800
shot structure-tab-tracks DB_CLIENT_TAB=structure DB_CLIENT_TABLE=tracks "$client" --size 1280x800

automate() {  # name, then JSON requests; the picture is taken after them
  local name=$1
  shift
  { printf '%s\n' '{"cmd":"wait_idle"}' "$@" '{"cmd":"wait_idle"}'
    printf '{"cmd":"screenshot","path":"%s"}\n' "$out/$name.png"; } |
    "$client" --automation --size 1280x800 >/dev/null
  echo "$out/$name.png"
}

# At 1280x800 the sample result's header band starts at y 232 and its first column
# ("album") at x 276; the tree's albums row is at y 284..308.
automate query-grid-sorted '{"cmd":"click","x":320,"y":246}' '{"cmd":"click","x":320,"y":246}'
automate schema-tree-expanded '{"cmd":"click","x":10,"y":296}'
automate query-grid-null-number-long \
  '{"cmd":"action","target":"db.editor.sql","text":"SELECT NULL AS empty, 42 AS number, 3.25 AS price, printf(\u0027%.*c\u0027, 200, \u0027x\u0027) AS long_text UNION ALL SELECT \u0027text\u0027, -7, 0.5, \u0027short\u0027"}' \
  '{"cmd":"action","target":"db.query.run"}'
