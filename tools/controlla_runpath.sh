#!/usr/bin/env bash
# Fails when an ELF file under the folders or files given carries a run path (DT_RPATH or
# DT_RUNPATH) with an element the loader would resolve against the current folder: an empty one
# ("$ORIGIN/lib:" ends with one) or a relative one. Only absolute and $ORIGIN-based elements
# pass. A self-extracting KlavoUSB package given as an argument is opened and its files checked.
set -euo pipefail
command -v readelf >/dev/null || { echo "controlla_runpath: readelf mancante (binutils)" >&2; exit 2; }
lavoro=$(mktemp -d)
trap 'rm -rf "$lavoro"' EXIT
errori=0
controllati=0

controlla() {
    local file=$1 riga percorso elemento
    while IFS= read -r riga; do
        percorso=${riga#*\[}
        percorso=${percorso%\]*}
        # Every element, the empty ones at either end or between two colons included.
        while IFS= read -r -d ':' elemento; do
            case "$elemento" in
                /* | '$ORIGIN' | '$ORIGIN/'* | '${ORIGIN}' | '${ORIGIN}/'*) ;;
                *)
                    echo "$file: elemento di run path ${elemento:-vuoto} in [$percorso]" >&2
                    errori=$((errori + 1))
                    ;;
            esac
        done <<<"$percorso:"
    done < <(readelf -dW "$file" 2>/dev/null | grep -E '\((RPATH|RUNPATH)\)' || true)
    controllati=$((controllati + 1))
}

elf() { [ "$(head -c 4 "$1" 2>/dev/null | od -An -tx1 | tr -d ' ')" = 7f454c46 ]; }

for argomento in "$@"; do
    if [ -f "$argomento" ] && head -c 4096 "$argomento" | grep -qa makeself; then
        cartella="$lavoro/$(basename "$argomento")"
        bash "$argomento" --noexec --quiet --target "$cartella" >/dev/null
        argomento=$cartella
    fi
    while IFS= read -r -d '' file; do
        elf "$file" && controlla "$file"
    done < <(find "$argomento" -type f -print0)
done
echo "controlla_runpath: $controllati file ELF, $errori elementi non ammessi"
[ "$errori" -eq 0 ] && [ "$controllati" -gt 0 ]
