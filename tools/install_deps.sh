#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when any is missing.
# fonts-dejavu-core gives the freely licensed font that the bundled sample embeds.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
  libzip-dev libdeflate-dev libpugixml-dev zlib1g-dev libfreetype-dev libtiff-dev libpng-dev libjxr-dev libfribidi-dev libjpeg62-turbo-dev liblcms2-dev libcairo2-dev
  libtesseract-dev tesseract-ocr-eng libgtest-dev
  libbenchmark-dev
  libcli11-dev help2man clang-format-14 clang-tidy-14
  python3-dev pybind11-dev python3-pybind11 mypy python3-pyflakes
  fonts-dejavu-core
)

# `install_deps.sh --tests` adds what only the tests use: a browser and an SVG renderer that check
# the SVG pages, MuPDF and Python for the comparison with its rendering, poppler's tools that
# read the PDFs back, Xapian's indexer, and pytest and Dask for the Python module. Without them those checks are skipped, with a message.
if [ "${1:-}" = "--tests" ]; then
  packages+=(chromium librsvg2-bin xapian-omega xapian-tools mupdf-tools poppler-utils python3
             python3-pytest python3-dask python3-distributed)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}" >&2
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
if ! "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"; then
  [ "${1:-}" = "--tests" ] || exit 1
  # The build's own packages must install; the test viewers may be missing.
  echo "some test packages could not be installed; their checks will be skipped" >&2
  "${sudo[@]}" apt-get install -y -q --no-install-recommends \
    $(printf '%s\n' "${missing[@]}" | grep -vx -e chromium -e librsvg2-bin -e xapian-omega -e xapian-tools -e mupdf-tools -e poppler-utils -e python3 \
                                          -e python3-pytest -e python3-dask -e python3-distributed) || exit 1
fi
