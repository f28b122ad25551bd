#!/usr/bin/env bash
# Installs what Klavo needs to build and test on Debian 12, when it is missing: the Debian
# packages named in tools/pacchetti/*.txt (blank-separated, # starts a comment), then each
# set-up step of tools/prepara.d/*.sh, in name order (each one does nothing when its work is
# already done, and what needs root only when run as root).
set -euo pipefail
radice="$(cd "$(dirname "$0")/.." && pwd)"

mapfile -t pacchetti < <(sed 's/#.*//' "$radice"/tools/pacchetti/*.txt | tr -s ' \t' '\n' | sed '/^$/d')

mancanti=()
for p in "${pacchetti[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || mancanti+=("$p")
done

if ((${#mancanti[@]})); then
    echo "Installazione dei pacchetti mancanti: ${mancanti[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${mancanti[@]}"
fi

for passo in "$radice"/tools/prepara.d/*.sh; do
    [ -e "$passo" ] || continue
    bash "$passo"
done
