#!/bin/sh
# Fails when a file of a layered tree (the filter's, the host's) includes a folder its layer may
# not: LAYERS (in the tree's folder) lists for each folder the folders below it. Every quoted
# include is checked; one that names no folder of LAYERS must match a pattern of its "outside:"
# line.
#
#   tests/check_layers.sh SRC_DIR
src=${1:?usage: check_layers.sh SRC_DIR}
layers="$src/LAYERS"
[ -f "$layers" ] || { echo "no $layers" >&2; exit 2; }
folders=$(sed -n 's/^\([a-z_]*\):.*/\1/p' "$layers" | grep -vx outside)
outside=$(sed -n 's/^outside:\(.*\)/\1/p' "$layers")
failed=0
problems=$(for folder in $folders; do
  allowed="$folder $(sed -n "s/^$folder:\(.*\)/\1/p" "$layers")"
  [ -d "$src/$folder" ] || echo "LAYERS names $folder, which is not a folder"
  for file in "$src/$folder"/*; do
    [ -f "$file" ] || continue
    grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" | while IFS= read -r line; do
      target=$(printf '%s\n' "$line" | sed 's/^[^"]*"\([^"]*\)".*/\1/')
      top=${target%%/*}
      case " $allowed " in
        *" $top "*) continue ;;
      esac
      open=no
      set -f  # the patterns are matched against the include, not expanded as file names
      for pattern in $outside; do
        case "$target" in $pattern) open=yes ;; esac
      done
      set +f
      [ "$open" = yes ] && continue
      case " $(echo $folders) " in
        *" $top "*) echo "${file#"$src"/}:${line%%:*}: $folder may not include $target (a layer above it or beside it)" ;;
        *) echo "${file#"$src"/}:${line%%:*}: $target is neither a layer's header nor open to every layer" ;;
      esac
    done
  done
done)
if [ -n "$problems" ]; then
  printf '%s\n' "$problems" >&2
  failed=1
fi
for dir in "$src"/*/; do
  name=$(basename "$dir")
  case " $(echo $folders) " in
    *" $name "*) ;;
    *) echo "$name/ is in no layer: add it to LAYERS" >&2; failed=1 ;;
  esac
done
exit "$failed"
