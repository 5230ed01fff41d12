# Sourced by the scripts that drive the window under a real X server
# (tools/gui-xdotool.sh, tools/layout-screenshots.sh).
# xvfb_session OUT DISPLAY starts Xvfb on DISPLAY with a 1920 x 1200 screen,
# keeps the window's settings and runtime files in OUT, and at exit ends
# Xvfb and the program whose pid the caller puts in $app.
xvfb_session() {
  local dir=$1
  mkdir -p "$dir/config/Quorvex"
  export DISPLAY=$2
  unset WAYLAND_DISPLAY QT_QPA_PLATFORM
  Xvfb "$DISPLAY" -screen 0 1920x1200x24 -nolisten tcp >"$dir/xvfb.log" 2>&1 &
  xvfb=$!
  app=
  trap 'kill $app $xvfb 2>/dev/null || true' EXIT
  sleep 1
  export XDG_CONFIG_HOME=$dir/config XDG_RUNTIME_DIR=$dir/runtime
  mkdir -p -m 700 "$dir/runtime"
}
