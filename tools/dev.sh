#!/usr/bin/env bash
# The README's two commands.
#   tools/dev.sh run    install what is missing, build, run the main job on the bundled sample
#   tools/dev.sh test   install what is missing, build, run every test
set -euo pipefail
cd "$(dirname "$0")/.."

preset=${XPSFILTER_PRESET:-dev}
if [ "${1:-}" = test ]; then
  bash tools/install_deps.sh --tests
else
  bash tools/install_deps.sh
fi
# The build's progress goes to stderr: stdout is the main job's alone.
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" >&2

case "${1:-}" in
  run)
    "build/$preset/bin/xmlcheck" samples/sample.xps >/dev/null
    echo "self-check of the services on samples/sample.xps passed" >&2
    "build/$preset/bin/xpsfilter" text samples/sample.xps ;;
  test) ctest --preset "$preset" -j "$(nproc)" ;;
  *) echo "usage: tools/dev.sh run|test" >&2; exit 2 ;;
esac
