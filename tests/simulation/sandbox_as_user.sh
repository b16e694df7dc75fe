#!/usr/bin/env bash
# Runs the sandbox tests (the hostile modules among them) as an ordinary user, the
# way students run the program; ctest runs them as root too.  Needs root to change
# user: skipped (exit 77) otherwise, and when the test user is missing
# (scripts/setup.sh makes it).
#   sandbox_as_user.sh TEST-PROGRAM
set -euo pipefail
test_program=$(readlink -f "$1")
user=kurvino2-test
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: not root, so the tests already run as an ordinary user"
  exit 77
fi
if ! id "$user" >/dev/null 2>&1; then
  echo "skipped: there is no user $user (scripts/setup.sh makes it)"
  exit 77
fi
# The user must reach the build tree: search permission (not reading) on its folders.
dir=$(dirname "$test_program")
while [ "$dir" != / ]; do
  if ! runuser -u "$user" -- test -x "$dir"; then
    chmod o+x "$dir"
    echo "gave others search permission on $dir"
  fi
  dir=$(dirname "$dir")
done
work=$(runuser -u "$user" -- mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
runuser -u "$user" -- env QT_QPA_PLATFORM=offscreen "$test_program" \
  --gtest_filter='*Sandbox*:JudgeHost*'
