#!/bin/bash
# Drives Kurvino2 through the accessibility bus (AT-SPI) as a test robot does: starts a
# virtual display (Xvfb) of its own, a private D-Bus session, the program with its
# accessibility on, and tests/app/atspi_robot.py, which adds a line to a new track by the
# fields' names.  The exit status is the robot's: 0 when the line was added; 77 when a
# tool is missing (ctest counts that as skipped).
#
#   scripts/atspi-check.sh [build/bin/kurvino2]
#
# Needs Xvfb (package xvfb), at-spi2-core and python3-pyatspi.  The program is ended
# without saving: it writes no file.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$here/build/bin/kurvino2}")
robot="$here/tests/app/atspi_robot.py"

for tool in Xvfb dbus-run-session /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "atspi-check: $tool is missing" >&2; exit 77; }
done
/usr/bin/python3 -c "import pyatspi" 2>/dev/null ||
  { echo "atspi-check: python3-pyatspi is missing" >&2; exit 77; }
[ -x "$program" ] || { echo "atspi-check: no program at $program" >&2; exit 2; }

run() {
  # Inside the session bus: the program, then the robot, then the program is ended.
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb "$program" &
  local pid=$!
  /usr/bin/python3 "$robot"
  local status=$?
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  return $status
}
export -f run
export program robot

# Xvfb picks a free display and writes its number to fd 3.
numberfile=$(mktemp)
trap 'rm -f "$numberfile"' EXIT
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$numberfile" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -f "$numberfile"' EXIT
for _ in $(seq 100); do [ -s "$numberfile" ] && break; sleep 0.1; done
[ -s "$numberfile" ] || { echo "atspi-check: Xvfb did not start" >&2; exit 2; }
DISPLAY=:$(head -n1 "$numberfile") dbus-run-session -- bash -c run
