#!/usr/bin/env bash
# The installed package on a desktop, as people run it: installs the Debian package with apt-get,
# starts a virtual screen with openbox as the window manager and runs /usr/bin/korvane as an
# ordinary user that the script creates (and as root). Checks the maximized state across a
# restart, where the settings file goes for a shared installation, the process and window
# names, the right-click menus' texts (read as a screen reader reads them) and the home page
# with no network, and that removing the package leaves nothing in /usr. Needs root (or sudo).
# Usage: scripts/desktop-test.sh [PACKAGE.deb]   (default: build-package/korvane_*.deb)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
install_missing "${desktop_packages[@]}"

deb=${1:-$(ls build-package/korvane_*_"$(dpkg --print-architecture)".deb 2>/dev/null | head -n 1)}
[ -f "$deb" ] || { echo "FAILED: no package (run scripts/package.sh first)" >&2; exit 1; }
deb=$(realpath "$deb")
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
started=$(date +%s)

user=korvane-desktop
work=$(mktemp -d "${TMPDIR:-/tmp}/korvane-desktop-XXXXXX")
chmod 755 "$work"
home=$work/home
pids=()
failures=0

cleanup() {
  local pid
  for pid in "${pids[@]}"; do "${sudo_cmd[@]}" kill "$pid" 2>/dev/null || true; done
  "${sudo_cmd[@]}" userdel "$user" 2>/dev/null || true
  "${sudo_cmd[@]}" rm -rf "$work"
}
trap cleanup EXIT

check() {  # check DESCRIPTION COMMAND...: runs COMMAND, reports the result
  if "${@:2}"; then echo "   ok: $1"; else echo "   FAILED: $1" >&2; failures=$((failures + 1)); fi
}

# waits up to $2 seconds for the command in $1 to succeed
wait_for() {
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    if eval "$1"; then return 0; fi
    sleep 0.1
  done
  return 1
}

echo "== install $(basename "$deb")"
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "$deb" >/dev/null
"${sudo_cmd[@]}" userdel "$user" 2>/dev/null || true
"${sudo_cmd[@]}" useradd --home-dir "$home" --create-home --shell /bin/bash "$user"
mkdir -p "$work/run" "$work/roothome"
"${sudo_cmd[@]}" chown "$user:" "$work/run"
chmod 700 "$work/run"

# A screen of its own, with openbox managing it.
exec 3>"$work/display"
"${sudo_cmd[@]}" Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp -ac >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
wait_for '[ -s "$work/display" ]' 20 || { echo "FAILED: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$work/display")
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for 'wmctrl -m >/dev/null 2>&1' 20 || { echo "FAILED: openbox did not start" >&2; exit 1; }

app=
# start_app WHO HOME: starts the installed program as WHO (the test user or root) with HOME.
start_app() {
  local who=$1 dir=$2 ids=()
  # Root starts the program as a user would, with nothing said about the engine's sandbox.
  if [ "$who" != root ]; then ids=(setpriv --reuid="$user" --regid="$user" --init-groups --); fi
  "${sudo_cmd[@]}" "${ids[@]}" env -i HOME="$dir" USER="$who" LOGNAME="$who" PATH=/usr/bin:/bin DISPLAY="$DISPLAY" \
    LANG=C.UTF-8 XDG_RUNTIME_DIR="$work/run" QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu \
    /usr/bin/korvane >>"$work/korvane.log" 2>&1 &
  app=$!
  pids+=("$app")
}

# The program's main window: its client window of the process $app.
window_of_app() { wmctrl -lp | awk -v pid="$app" '$3 == pid && $5 == "korvane" { print $1; exit }'; }
windows_of_app() { wmctrl -lp | awk -v pid="$app" '$3 == pid' | wc -l; }
state() { xprop -id "$1" _NET_WM_STATE; }
maximized() { state "$1" | grep -q _NET_WM_STATE_MAXIMIZED_VERT && state "$1" | grep -q _NET_WM_STATE_MAXIMIZED_HORZ; }
# Starts the program as WHO with HOME and waits for its window and its pages.
open_window() {
  start_app "$1" "$2"
  wait_for '[ -n "$(window_of_app)" ]' 60 || { echo "FAILED: no window" >&2; return 1; }
  win=$(window_of_app)
  # The window starts its pages as soon as it is shown; a window that had to be created anew
  # for them has been within the first second.
  sleep 3
}

# Closes the window as its close box would and waits for the program to end; false when it
# is still running after that (a message box waiting for an answer, say).
close_window() {
  wmctrl -i -c "$1"
  wait_for '! kill -0 "$app" 2>/dev/null' 30
}

# Whether the frame of the window $win, title bar and borders included, lies on the screen.
fits() {
  local x y w h l r t b
  eval "$(xwininfo -id "$win" | awk '/Absolute upper-left X/ {print "x=" $4} /Absolute upper-left Y/ {print "y=" $4}
                                      /Width:/ {print "w=" $2} /Height:/ {print "h=" $2}')"
  read -r l r t b < <(xprop -id "$win" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  echo "   frame $((w + l + r))x$((h + t + b)) at $((x - l)),$((y - t)) on 1280x900"
  [ $((x - l)) -ge 0 ] && [ $((y - t)) -ge 0 ] && [ $((x + w + r)) -le 1280 ] && [ $((y + h + b)) -le 900 ]
}
echo "== as the user $user"
open_window "$user" "$home"
check "the process is named korvane (pgrep -x)" pgrep -x -u "$user" korvane
check "WM_CLASS is korvane" bash -c "xprop -id $win WM_CLASS | grep -qx 'WM_CLASS(STRING) = \"korvane\", \"korvane\"'"
wmctrl -i -r "$win" -b add,maximized_vert,maximized_horz
wait_for "maximized $win" 10 || true
check "the window manager maximized the window" maximized "$win"
check "the program ends at its close box" close_window "$win"
ini=$home/.config/korvane/korvane.INI
check "the user's settings file is in ~/.config/korvane" test -f "$ini"
check "it says InitMax=1" grep -q '^InitMax=1' "$ini"
check "nothing beside the program" test ! -e /usr/bin/korvane.INI

echo "== again: the window comes back maximized"
xprop -root -spy _NET_CLIENT_LIST >"$work/clients" 2>/dev/null &
spy=$!
pids+=("$spy")
open_window "$user" "$home"
kill "$spy" 2>/dev/null || true
check "maximized in the window manager's state (_NET_WM_STATE)" maximized "$win"
check "one main window from the start (never created anew)" \
  test "$(grep -o '0x[0-9a-f]*' "$work/clients" | sort -u | grep -c .)" -eq 1
wmctrl -i -r "$win" -b remove,maximized_vert,maximized_horz
wait_for "! maximized $win" 10 || true
# The window manager moves and sizes the frame back in steps after the state changes: the
# frame is looked at until it has settled on the screen, for 10 s at most.
wait_for 'fits >/dev/null' 10 || true
check "restored from maximized, the whole frame is on the screen" fits
check "the program ends at its close box" close_window "$win"

echo "== root runs it once, then the user"
open_window root "$work/roothome"
check "the program run by root ends at its close box" close_window "$win"
check "root's run created no file beside the program" test ! -e /usr/bin/korvane.INI
check "root's settings are in root's ~/.config/korvane" test -f "$work/roothome/.config/korvane/korvane.INI"
rm -f "$ini"
open_window "$user" "$home"
check "the user's run ends without a message box" close_window "$win"
check "the user's settings file was written" test -f "$ini"

echo "== no network: the home page, and the right-click menus as a screen reader reads them"
# The user's desktop bus, which the accessibility bus starts on.
bus=$("${sudo_cmd[@]}" setpriv --reuid="$user" --regid="$user" --init-groups -- env -i HOME="$home" \
  XDG_RUNTIME_DIR="$work/run" PATH=/usr/bin:/bin dbus-daemon --session --fork --print-address=1 --print-pid=1)
pids+=("$(tail -n 1 <<<"$bus")")
bus=$(head -n 1 <<<"$bus")
install -m 755 scripts/accessible.py "$work/accessible.py"
# "${as_user[@]}" COMMAND...: runs COMMAND as the test user on the desktop and its bus (in the
# background, $! is then COMMAND's own process).
as_user=("${sudo_cmd[@]}" setpriv --reuid="$user" --regid="$user" --init-groups -- env -i HOME="$home" USER="$user"
  PATH=/usr/bin:/bin DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$work/run" DBUS_SESSION_BUS_ADDRESS="$bus")
# In a network namespace of its own, where only the loopback interface is, and up: there the
# engine's debugging port tells which pages the program shows.
"${sudo_cmd[@]}" unshare -n sh -c 'ip link set lo up && exec "$@"' sh \
  setpriv --reuid="$user" --regid="$user" --init-groups -- env -i HOME="$home" USER="$user" LOGNAME="$user" \
  PATH=/usr/bin:/bin DISPLAY="$DISPLAY" LANG=C.UTF-8 XDG_RUNTIME_DIR="$work/run" DBUS_SESSION_BUS_ADDRESS="$bus" \
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QTWEBENGINE_REMOTE_DEBUGGING=127.0.0.1:9223 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu \
  /usr/bin/korvane >>"$work/korvane.log" 2>&1 &
app=$!
pids+=("$app")
wait_for '[ -n "$(window_of_app)" ]' 60 || echo "FAILED: no window" >&2
win=$(window_of_app)
pages() { "${sudo_cmd[@]}" nsenter --net="/proc/$app/ns/net" curl -s http://127.0.0.1:9223/json; }
home_url=https://www.korvane.example/works/korvane/korvane000.htm
# The program's title comes with the home page, or with the offline page when that could not load.
wait_for "pages | grep -q '\"title\": \"korvane\"'" 30 || true
check "the program has no network but its loopback" \
  test "$("${sudo_cmd[@]}" nsenter --net="/proc/$app/ns/net" ip -o link | grep -c .)" -eq 1
json=$(pages)
check "the information pane shows the home page at its address" grep -q "\"url\": \"$home_url\"" <<<"$json"
check "with the program's title" grep -q '"title": "korvane"' <<<"$json"
check "and not the offline page" bash -c '! grep -q "qrc:" <<<"$1"' sh "$json"
grep -E '"(title|url)"' <<<"$json" | sed 's/^ */      /'

# menu_of X Y: right-clicks at X,Y of the window, moves to the first item it can act on, and
# prints the items of the menu that opened, their keys cut off. Down is pressed until an item of
# the opened menu takes the focus and the reader has read the menu: the menu may open late, and
# a Down sent before it only moves the view's cursor. A menu whose items the accessibility bus
# did not announce (the first one after the bus came up can be missed) is closed and opened
# again, three times at most.
menu_of() {
  local x y w h attempt i
  eval "$(xdotool getwindowgeometry --shell "$win" | grep -E '^(X|Y|WIDTH|HEIGHT)=' | tr 'A-Z' 'a-z' | sed 's/^width/w/; s/^height/h/')"
  for attempt in 1 2 3; do
    "${as_user[@]}" /usr/bin/python3 "$work/accessible.py" menu 8 >"$work/menu" 2>"$work/menu.err" &
    local reader=$!
    wait_for 'grep -q listening "$work/menu.err"' 15 || true
    xdotool mousemove $((x + $1)) $((y + $2)) click 3
    for ((i = 0; i < 16; i++)); do
      grep -q finished "$work/menu.err" && break
      xdotool key Down
      sleep 0.5
    done
    wait "$reader" || true
    # Whether a menu is open: the program's windows on the screen, its main window aside.
    local shown
    shown=$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | grep -vc "^$((win))\$" || true)
    xdotool key Escape
    [ -s "$work/menu" ] && break
    echo "      (no menu read on attempt $attempt; other windows of the program on the screen: $shown)" >&2
  done
  cut -f1 "$work/menu" | paste -sd '/'
}
eval "$(xdotool getwindowgeometry --shell "$win" | grep -E '^(WIDTH|HEIGHT)=')"
# Some text in the code view, so that its menu has items to move to.
xdotool mousemove --window "$win" $((WIDTH / 2)) $((HEIGHT * 3 / 4)) click 1
xdotool type abc
code_menu=$(menu_of $((WIDTH / 2)) $((HEIGHT * 3 / 4)))
echo "      code view: $code_menu"
check "the code view's menu is Japanese, worded as the Edit menu" \
  test "$code_menu" = "元に戻す(U)/やり直し(R)/切り取り(T)/コピー(C)/貼り付け(P)/削除(L)/全て選択(A)"
pane_menu=$(menu_of $((WIDTH / 2)) 80)
echo "      information pane: $pane_menu"
check "the information pane's menu is Japanese, with no saving and no source" \
  test "$pane_menu" = "戻る(B)/進む(F)/再読込(R)/コピー(C)/全て選択(A)"
"${as_user[@]}" /usr/bin/python3 "$work/accessible.py" press "プレビュー" || true
sleep 1
preview_menu=$(menu_of $((WIDTH / 2)) $((HEIGHT * 3 / 4)))
echo "      preview: $preview_menu"
check "the preview's menu is Japanese, with no saving and no source" \
  test "$preview_menu" = "戻る(B)/進む(F)/コピー(C)/全て選択(A)"
# The typed code is not saved: the exit question comes, and No ends the program.
wmctrl -i -c "$win"
sleep 2
xdotool key alt+n
check "the program ends after the exit question" wait_for '! kill -0 "$app" 2>/dev/null' 30

echo "== under Wayland (weston, headless): the stored place outlives a run"
# The compositor places the windows and tells no program where; the place stored is kept.
"${as_user[@]}" weston --backend=headless-backend.so --socket=wayland-korvane --width=1280 --height=900 \
  >"$work/weston.log" 2>&1 &
pids+=($!)
wait_for '[ -S "$work/run/wayland-korvane" ]' 20 || echo "FAILED: weston did not start" >&2
printf '[Form]\r\nTop=100\r\nLeft=200\r\nWidth=700\r\nHeight=500\r\nInitMax=0\r\n' >"$ini"
"${sudo_cmd[@]}" chown "$user:" "$ini"
"${as_user[@]}" WAYLAND_DISPLAY=wayland-korvane QT_QPA_PLATFORM=wayland LANG=C.UTF-8 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
  QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu /usr/bin/korvane >>"$work/korvane.log" 2>&1 &
app=$!
pids+=("$app")
# Nothing types there: File > Exit is chosen over the accessibility bus once the window is up.
sleep 3
check "File > Exit ends the program under Wayland" \
  wait_for '! kill -0 "$app" 2>/dev/null || { "${as_user[@]}" /usr/bin/python3 "$work/accessible.py" press "終了(X)" >/dev/null 2>&1; false; }' 60
grep -a -E '^(Top|Left)=' "$ini" | tr -d '\r' | paste -sd ' ' | sed 's/^/      /'
check "Top and Left are still as stored (not zeros)" \
  bash -c 'grep -aq "^Top=100" "$1" && grep -aq "^Left=200" "$1"' sh "$ini"

echo "== a stored height far beyond the screen"
printf '[Form]\r\nTop=0\r\nLeft=0\r\nWidth=1280\r\nHeight=$7FFFFFFF\r\nInitMax=0\r\n' >"$ini"
"${sudo_cmd[@]}" chown "$user:" "$ini"
open_window "$user" "$home"
check "the whole frame, status bar included, is on the screen" fits
check "the program ends at its close box" close_window "$win"

# ---- The code view and the NEC-selected IBM extension rows (lead bytes ED and EE) -----------
echo "== the code view shows the NEC-selected IBM extension rows"
# 髙橋 (EE E0 8B B4), then 﨑 (ED 95) followed by 崎 (8D E8): each shows as itself, and the
# character after it keeps its place. The window opens the file given to it, asks for the
# table's look (OK is clicked), and its Edit menu's Select All and Copy put the code view's text
# on the clipboard, which xclip reads. The code view follows such a character with an invisible
# variation selector (U+FE0C, bytes EF B8 8C) that keeps its original code; the clipboard may
# carry it or not, so it is dropped before the check.
printf '\xee\xe0\x8b\xb4,\xed\x95\x8d\xe8\r\n' >"$work/nec-rows.csv"
chmod 644 "$work/nec-rows.csv"
"${sudo_cmd[@]}" setpriv --reuid="$user" --regid="$user" --init-groups -- \
  env -i HOME="$home" USER="$user" LOGNAME="$user" PATH=/usr/bin:/bin DISPLAY="$DISPLAY" LANG=C.UTF-8 \
  XDG_RUNTIME_DIR="$work/run" QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu \
  /usr/bin/korvane "$work/nec-rows.csv" >>"$work/korvane.log" 2>&1 &
app=$!
pids+=("$app")
titled() { wmctrl -lp | awk -v pid="$app" -v t="$1" '$3 == pid && $5 == t { print $1; exit }'; }
code_view_text() { timeout 5 xclip -o -selection clipboard 2>/dev/null | sed 's/\xef\xb8\x8c//g'; }
if wait_for '[ -n "$(titled 書式設定)" ]' 60; then
  format_dialog=$(titled 書式設定)
  sleep 1
  # The dialog's OK button, at 282,20 (61 x 21) in the dialog.
  xdotool mousemove --window "$format_dialog" 312 30 click 1
  wait_for '[ -z "$(titled 書式設定)" ]' 20 || echo "   the format dialog did not close" >&2
  win=$(window_of_app)
  sleep 2
  printf 'nothing copied yet' | xclip -selection clipboard
  # Through the Edit menu (Alt+E), whose Select All (A) and Copy (C) are Ctrl+A and Ctrl+C's
  # items, so that the keys reach the code view wherever the focus is.
  xdotool windowactivate --sync "$win"
  for item in a c; do
    xdotool key --clearmodifiers alt+e
    sleep 0.5
    xdotool key "$item"
    sleep 0.5
  done
  wait_for 'code_view_text | grep -q "</table>"' 10 || true
  code_view_text >"$work/code-view.txt"
  check "the code view's text reached the clipboard" grep -q '</table>' "$work/code-view.txt"
  check "the code view shows 髙橋 for EE E0 8B B4" grep -q '髙橋' "$work/code-view.txt"
  check "the code view shows 﨑 for ED 95, and 崎 after it" grep -q '﨑崎' "$work/code-view.txt"
  check "no stand-in character in the code view" bash -c "! grep -qE '☒|煖|ｴ' '$work/code-view.txt'"
  # The converted code is not saved: the exit question is answered No (N).
  wmctrl -i -c "$win"
  if wait_for '[ -n "$(titled 終了処理)" ]' 20; then
    xdotool windowactivate --sync "$(titled 終了処理)" key n
  fi
  check "the program ends once its exit question is answered" wait_for '! kill -0 "$app" 2>/dev/null' 30
else
  check "the window asks for the table's look of the file it was given" false
fi

# ---- The preview goes nowhere on this machine, clicked or not --------------------------------
echo "== a link laid over the preview, clicked, reaches no server of this machine"
# In a network namespace of its own with only the loopback, a server on every loopback
# address logs what reaches it. The file's cells lay four links over the four quarters of the
# preview: 127.0.0.1, localhost, the machine's own name (/etc/hosts gives it 127.0.0.1 or
# 127.0.1.1, as Debian does) and [::1]; a fifth, over the middle, goes to the network (a
# TEST-NET address, which fails there): its load shows that the clicks reached the preview.
cat >"$work/listener.py" <<'PY'
import http.server, socket, sys
class Server(http.server.ThreadingHTTPServer):
    address_family = socket.AF_INET6
    def server_bind(self):
        self.socket.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
        super().server_bind()
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(sys.argv[2], "a") as log: log.write(self.path + "\n")
        self.send_response(200); self.end_headers(); self.wfile.write(b"<title>reached</title>reached")
Server(("::", int(sys.argv[1])), Handler).serve_forever()
PY
port=8765
me=$(hostname)
quarter() { printf '<a href=http://%s:%s/%s style=position:fixed;left:%s;top:%s;width:50%%;height:50%%;display:block;z-index:9>%s</a>' "$1" "$port" "$2" "$3" "$4" "$2"; }
{
  quarter 127.0.0.1 loopback 0 0; printf ','
  quarter localhost localhost 50% 0; printf ','
  quarter "$me" own-name 0 50%; printf ','
  quarter '[::1]' loopback6 50% 50%; printf ','
  printf '<a href=http://203.0.113.7/network style=position:fixed;left:40%%;top:40%%;width:20%%;height:20%%;display:block;z-index:10>network</a>\r\n'
} >"$work/links.csv"
chmod 644 "$work/links.csv"
: >"$work/listener.log"
chmod 666 "$work/listener.log"
"${sudo_cmd[@]}" unshare -n sh -c 'ip link set lo up && exec "$@"' sh \
  setpriv --reuid="$user" --regid="$user" --init-groups -- env -i HOME="$home" USER="$user" LOGNAME="$user" \
  PATH=/usr/bin:/bin DISPLAY="$DISPLAY" LANG=C.UTF-8 XDG_RUNTIME_DIR="$work/run" DBUS_SESSION_BUS_ADDRESS="$bus" \
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QTWEBENGINE_REMOTE_DEBUGGING=127.0.0.1:9223 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu \
  /usr/bin/korvane "$work/links.csv" >>"$work/korvane.log" 2>&1 &
app=$!
pids+=("$app")
# The listener joins the program's namespace once the program is in it (not before unshare).
wait_for '[ "$(readlink "/proc/$app/ns/net")" != "$(readlink /proc/self/ns/net)" ]' 10 || true
"${sudo_cmd[@]}" nsenter --net="/proc/$app/ns/net" setpriv --reuid="$user" --regid="$user" --init-groups -- \
  /usr/bin/python3 "$work/listener.py" "$port" "$work/listener.log" >"$work/listener.err" 2>&1 &
pids+=($!)
wait_for "${sudo_cmd[*]} nsenter --net=/proc/$app/ns/net curl -s -o /dev/null http://127.0.0.1:$port/probe" 20 || true
check "the listener answers on this machine's loopback (it can see a request)" grep -qx /probe "$work/listener.log"
: >"$work/listener.log"
preview_url() { pages | grep -o '"url": "[^"]*"' | grep -v 'korvane000\|about:blank' | head -n 1; }
if wait_for '[ -n "$(titled 書式設定)" ]' 60; then
  format_dialog=$(titled 書式設定)
  sleep 1
  xdotool mousemove --window "$format_dialog" 312 30 click 1
  wait_for '[ -z "$(titled 書式設定)" ]' 20 || echo "   the format dialog did not close" >&2
  win=$(window_of_app)
  sleep 2
  "${as_user[@]}" /usr/bin/python3 "$work/accessible.py" press "プレビュー" || true
  wait_for 'preview_url | grep -q korvane-doc' 30 || true
  eval "$(xdotool getwindowgeometry --shell "$win" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  # The quarters of the preview, below the information pane and the tabs.
  for spot in "$((WIDTH / 5)) $((HEIGHT * 3 / 5))" "$((WIDTH * 4 / 5)) $((HEIGHT * 3 / 5))" \
              "$((WIDTH / 5)) $((HEIGHT * 23 / 25))" "$((WIDTH * 4 / 5)) $((HEIGHT * 23 / 25))"; do
    read -r cx cy <<<"$spot"
    for _ in 1 2; do xdotool mousemove $((X + cx)) $((Y + cy)) click 1; sleep 0.5; done
  done
  sleep 2
  echo "      preview after the clicks: $(preview_url)"
  check "no request reached this machine's server (127.0.0.1, localhost, $me, [::1])" test ! -s "$work/listener.log"
  check "the preview still shows the page" bash -c 'grep -q korvane-doc <<<"$1"' sh "$(preview_url)"
  # The middle: the link to the network is followed (the load fails there, the address shows).
  for at in 66 70 74 62; do
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT * at / 100)) click 1
    wait_for 'preview_url | grep -q 203.0.113.7' 5 && break
  done
  check "a link to the network is still followed when clicked" bash -c 'grep -q 203.0.113.7 <<<"$1"' sh "$(preview_url)"
  check "and nothing reached this machine's server" test ! -s "$work/listener.log"
  [ ! -s "$work/listener.log" ] || sed 's/^/      reached: /' "$work/listener.log" >&2
  wmctrl -i -c "$win"
  if wait_for '[ -n "$(titled 終了処理)" ]' 20; then xdotool windowactivate --sync "$(titled 終了処理)" key n; fi
  check "the program ends once its exit question is answered" wait_for '! kill -0 "$app" 2>/dev/null' 30
else
  check "the window asks for the table's look of the file it was given" false
fi

# ---- Root with the user's HOME (sudo -E) ------------------------------------------------------
echo "== root with the user's HOME (as sudo -E runs it) writes nothing there"
# The user's own run first, so that the user's settings and Qt's QtProject.conf exist.
open_window "$user" "$home"
check "the user's run ends at its close box" close_window "$win"
root_home=$(getent passwd root | cut -d: -f6)
saved=$work/root-saved
mkdir -p "$saved"
# Root's own files of the program's, put back afterwards.
for f in .config/korvane .config/QtProject.conf; do
  [ -e "$root_home/$f" ] && "${sudo_cmd[@]}" cp -a "$root_home/$f" "$saved/" || true
done
(cd "$home" && "${sudo_cmd[@]}" find . -type f -exec sha256sum {} + | sort) >"$work/home.before"
open_window root "$home"
check "root's run with the user's HOME ends at its close box" close_window "$win"
(cd "$home" && "${sudo_cmd[@]}" find . -type f -exec sha256sum {} + | sort) >"$work/home.after"
owned=$("${sudo_cmd[@]}" find "$home" -user root 2>/dev/null || true)
check "nothing in the user's home is root's" test -z "$owned"
[ -z "$owned" ] || echo "$owned" | sed 's/^/      root'"'"'s: /' >&2
check "no file of the user's home changed (QtProject.conf, korvane.INI)" cmp -s "$work/home.before" "$work/home.after"
check "root's settings went to root's own home ($root_home)" test -f "$root_home/.config/korvane/korvane.INI"
"${sudo_cmd[@]}" rm -rf "$root_home/.config/korvane" "$root_home/.config/QtProject.conf"
for f in korvane QtProject.conf; do
  [ -e "$saved/$f" ] && "${sudo_cmd[@]}" cp -a "$saved/$f" "$root_home/.config/" || true
done
open_window "$user" "$home"
check "the user's next run ends without a message box" close_window "$win"

# ---- Leftovers of a killed run, and nothing of the current folder read at start --------------
echo "== a killed run's copies go at the next start; the start reads nothing of its folder"
# A run that made a copy and was killed: its record, unlocked, naming its copy, in the
# user's runtime folder; and a record of root's in a private folder of /tmp, which stays.
"${sudo_cmd[@]}" setpriv --reuid="$user" --regid="$user" --init-groups -- sh -c 'exit 0' &
dead=$!
wait "$dead" || true
printf 'page' >"$work/run/korvane-AbC123.html"
printf 'korvane-AbC123.html\n' >"$work/run/korvane-$dead-Xy9876.lock"
"${sudo_cmd[@]}" chown "$user:" "$work/run/korvane-AbC123.html" "$work/run/korvane-$dead-Xy9876.lock"
roots=$(mktemp -d /tmp/korvane-XXXXXX)
printf 'page' >"$roots/korvane-DeF456.html"
printf 'korvane-DeF456.html\n' >"$roots/korvane-$dead-Zz1111.lock"
# The folder the program starts in: files whose names tell no type, and one of them a FIFO.
start_dir=$work/start
mkdir -p "$start_dir"
for f in notes data.unknown-kind page.csv; do printf 'a,b\n' >"$start_dir/$f"; done
mkfifo "$start_dir/fifo"
chmod -R a+rwX "$start_dir"
# Every open of a file in it is logged (inotify), from before the start until the window is up.
cat >"$work/opens.py" <<'PY'
import ctypes, os, struct, sys
libc = ctypes.CDLL(None, use_errno=True)
fd = libc.inotify_init1(0)
if fd < 0 or libc.inotify_add_watch(fd, sys.argv[1].encode(), 0x20) < 0:  # IN_OPEN
    sys.exit("cannot watch " + sys.argv[1])
print("watching", flush=True)
while True:
    data = os.read(fd, 65536)
    at = 0
    while at < len(data):
        _, mask, _, size = struct.unpack_from("iIII", data, at)
        name = data[at + 16:at + 16 + size].rstrip(b"\0").decode(errors="replace")
        at += 16 + size
        if name:
            print(name, flush=True)
PY
"${sudo_cmd[@]}" /usr/bin/python3 "$work/opens.py" "$start_dir" >"$work/opens.log" 2>&1 &
watcher=$!
pids+=("$watcher")
wait_for 'grep -q watching "$work/opens.log"' 10 || true
(cd "$start_dir" && exec "${sudo_cmd[@]}" setpriv --reuid="$user" --regid="$user" --init-groups -- env -i HOME="$home" \
  USER="$user" LOGNAME="$user" PATH=/usr/bin:/bin DISPLAY="$DISPLAY" LANG=C.UTF-8 XDG_RUNTIME_DIR="$work/run" \
  QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu /usr/bin/korvane >>"$work/korvane.log" 2>&1) &
app=$!
pids+=("$app")
wait_for '[ -n "$(wmctrl -l | awk '"'"'$4 == "korvane"'"'"')" ]' 60 || echo "FAILED: no window" >&2
win=$(wmctrl -l | awk '$4 == "korvane" { print $1; exit }')
sleep 3
check "the killed run's copy is gone" test ! -e "$work/run/korvane-AbC123.html"
check "and its record" test ! -e "$work/run/korvane-$dead-Xy9876.lock"
check "root's private folder and copy stay" test -e "$roots/korvane-DeF456.html"
"${sudo_cmd[@]}" rm -rf "$roots"
opened=$(grep -v watching "$work/opens.log" || true)
check "nothing in the folder it started in was opened" test -z "$opened"
# The watch sees an open of such a file.
head -c 1 "$start_dir/notes" >/dev/null
check "the watch on that folder sees an open" wait_for 'grep -qx notes "$work/opens.log"' 10
"${sudo_cmd[@]}" kill "$watcher" 2>/dev/null || true
[ -z "$opened" ] || echo "$opened" | head -n 5 | sed 's/^/      /' >&2
wmctrl -i -c "$win"
check "the program ends at its close box" wait_for '! pgrep -u "$user" -x korvane >/dev/null' 30

# ---- The Japanese manual pages and the converter's Japanese help, installed ----------------
echo "== Japanese manual pages and help"
check "man -L ja finds the Japanese korvane(1)" test "$(man -L ja -w korvane 2>/dev/null)" = /usr/share/man/ja/man1/korvane.1.gz
check "man -L ja finds the Japanese korvane-convert(1)" \
  test "$(man -L ja -w korvane-convert 2>/dev/null)" = /usr/share/man/ja/man1/korvane-convert.1.gz
check "korvane-convert --help is Japanese for the user under LANG=ja_JP.UTF-8" bash -c \
  "${sudo_cmd[*]} setpriv --reuid=$user --regid=$user --init-groups -- env -i PATH=/usr/bin:/bin LANG=ja_JP.UTF-8 \
     korvane-convert --help | head -n 1 | grep -qx '使い方: korvane-convert \[オプション\] INPUT'"

echo "== remove and purge"
# A settings file beside the program: one an older version's root run left goes with the
# package; one the administrator put there stays until purge; a folder of that name stays, and
# none of them makes the removal fail.
beside=/usr/bin/korvane.INI
remove() {  # remove remove|purge: takes the package away, true when that succeeded
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get "$1" -y -qq korvane >/dev/null 2>"$work/apt.log" ||
    { cat "$work/apt.log" >&2; return 1; }
}
reinstall() {
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "$deb" >/dev/null
}
same_bytes() { "${sudo_cmd[@]}" cmp -s "$1" "$2"; }

printf '; starting values for every user\r\n[Attribute]\r\nFontSize=12\r\n' >"$work/admin.ini"
"${sudo_cmd[@]}" cp "$work/admin.ini" "$beside"
check "removing the package succeeds beside the administrator's settings file" remove remove
check "the administrator's settings file stays at removal, byte for byte" same_bytes "$work/admin.ini" "$beside"
check "purging the package succeeds" remove purge
check "purging removes the administrator's settings file" test ! -e "$beside"

reinstall
# As an older version wrote it when root ran it: its settings in their order, CR LF, a font
# name in Shift_JIS.
printf '[Form]\r\nTop=10\r\nLeft=-4\r\nWidth=800\r\nHeight=600\r\nInitMax=0\r\n[Attribute]\r\nFontName=\202l\202r \203S\203V\203b\203N\r\nFontSize=10\r\nFontStyle=0\r\nDataForm=0\r\nUnicode=2\r\n' |
  "${sudo_cmd[@]}" tee "$beside" >/dev/null
check "removing the package succeeds beside an older version's settings file" remove remove
check "removing the package removes the settings file an older version left" test ! -e "$beside"

reinstall
"${sudo_cmd[@]}" mkdir "$beside"
"${sudo_cmd[@]}" touch "$beside/kept"
check "removing the package succeeds beside a folder named like the settings file" remove remove
check "purging the package succeeds beside that folder" remove purge
check "the folder and what it holds stay" test -e "$beside/kept"
"${sudo_cmd[@]}" rm -rf "$beside"
left=$(find /usr -name '*korvane*' 2>/dev/null || true)
check "nothing of korvane is left in /usr" test -z "$left"
[ -z "$left" ] || echo "$left" | sed 's/^/      /' >&2

echo "== desktop run: $(($(date +%s) - started)) s"
if [ "$failures" -gt 0 ]; then
  echo "FAILED: $failures desktop check(s); the program's output:" >&2
  tail -n 40 "$work/korvane.log" >&2
  exit 1
fi
echo "== desktop checks passed"
