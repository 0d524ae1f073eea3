#!/usr/bin/env bash
# Checks that includes between the folders of src/ run one way, left to right:
#   app, script, pictures, pipeline, scene, backend, device, sound, video, window, imagefile
# A file may include headers of its own folder and of folders to its right only.
# Prints each include that runs back and exits 1 when there is one; with --graph, prints
# how many includes run from each folder to each other folder.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../src"

order=(app script pictures pipeline scene backend device sound video window imagefile)
declare -A rank
for i in "${!order[@]}"; do rank[${order[$i]}]=$i; done

if [[ "${1:-}" == "--graph" ]]; then
  for from in "${order[@]}"; do
    grep -rhoE '^#include "[a-z]+/' "$from" | sed -E 's/#include "([a-z]+)\//\1/' |
      { grep -vx "$from" || true; } | sort | uniq -c | awk -v f="$from" '{ printf "%-10s -> %-10s %3d\n", f, $2, $1 }'
  done
  exit 0
fi

bad=0
while IFS=: read -r file line text; do
  from=${file%%/*}
  to=$(sed -E 's/^#include "([a-z]+)\/.*/\1/' <<<"$text")
  [[ -n "${rank[$from]:-}" && -n "${rank[$to]:-}" ]] || continue
  if (( rank[$to] < rank[$from] )); then
    echo "src/$file:$line: $from includes $to: $text"
    bad=1
  fi
done < <(grep -rnE '^#include "[a-z]+/' "${order[@]}")
exit $bad
