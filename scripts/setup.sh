#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the program need, when they
# are missing.  Installing needs root; without it, missing packages are only listed.
set -euo pipefail

PACKAGES=(
  g++ make cmake ninja-build pkg-config
  qt6-base-dev libgl-dev
  qt6-svg-dev                # the application icon's PNG sizes, drawn at build time
  libqt6svg6                 # the SVG icon engine plugin that draws the program's icons
  qt6-translations-l10n      # Qt's own texts in Chinese
  qt6-qpa-plugins            # platform plugins, the offscreen one among them
  libgtest-dev libbenchmark-dev
  libseccomp-dev             # the decision-module sandbox
  clang libclang-rt-14-dev   # the clang build and the fuzzing targets (libFuzzer)
  clang-format clang-tidy    # the format check and the static analysis of the core
  fonts-noto-cjk             # the Chinese user interface
  fonts-liberation           # metric stand-in for "Times New Roman"
  xvfb dbus at-spi2-core python3-pyatspi  # the accessibility robot test's display and bus
  slurmctld slurmd slurm-client munge     # the sweep's test on a single-node Slurm cluster
  parallel                   # the sweep's shards under GNU parallel
  python3-dev pybind11-dev python3-pybind11 python3-numpy  # the Python package
  python3-optuna python3-matplotlib python3-pytest         # its tuner, examples and tests
  pandoc weasyprint          # the user manual: Markdown to HTML, HTML to PDF
  poppler-utils              # the manual's test reads the PDF's text (pdftotext)
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# An ordinary user for the tests that run the decision-module sandbox without root.
if [ "$(id -u)" -eq 0 ] && ! id kurvino2-test >/dev/null 2>&1; then
  useradd --create-home --shell /bin/sh --comment "Kurvino2 tests" kurvino2-test
fi

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Run this script as root to install them." >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}"
