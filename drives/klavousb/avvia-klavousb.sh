#!/bin/sh
# KlavoUSB's handler for attached disks, written into this user's data folder by the package.
# It runs the portable Klavo of the disk it is given only as a private copy that matches, file
# for file, a portable Klavo that this user installed (the manifests beside this script, made
# at installation). Nothing is run from the disk, nor read from it after the check: a disk
# that this user's package did not make is refused. The portable Klavo's own files (settings,
# lists) travel with it: copied in, and what it changed written back to the disk.
#   avvia-klavousb ROOT_OF_THE_DISK [ARGUMENTS...]
set -u
radice=${1:?}
shift
manifesti="$(dirname -- "$0")/manifesti"
disco="$radice/KlavoUSB"

rifiuta() {
    printf 'KlavoUSB: %s\n' "$1" >&2
    if command -v notify-send >/dev/null 2>&1; then
        notify-send -i dialog-error KlavoUSB "$1" 2>/dev/null
    fi
    exit 1
}

[ -d "$disco" ] || rifiuta "Sul disco \"$radice\" non c'è KlavoUSB."
umask 077
base="${XDG_CACHE_HOME:-$HOME/.cache}/KlavoUSB"
mkdir -p -- "$base" || exit 1
lavoro=$(mktemp -d -- "$base/avvio.XXXXXXXX") || exit 1
trap 'rm -rf -- "$lavoro"' EXIT
copia="$lavoro/KlavoUSB"
originali="$lavoro/originali"

# Copies the manifest's files from the disk and checks the copy against it.
verifica() {
    rm -rf -- "$copia" && mkdir -- "$copia" || return 1
    while IFS= read -r riga; do
        f=${riga#*  ./}
        case $f in
        '' | /* | *..* | *[!A-Za-z0-9._+@/\ -]*) return 1 ;;
        esac
        # A regular file only: reading a device or a pipe of the disk could hang.
        [ -f "$disco/$f" ] || return 1
        mkdir -p -- "$copia/$(dirname -- "$f")" && cp -- "$disco/$f" "$copia/$f" || return 1
    done <"$1"
    (cd -- "$copia" && sha256sum --quiet --strict -c -- "$1" >/dev/null 2>&1)
}

manifesto=
for m in "$manifesti"/*.sha256; do
    [ -f "$m" ] || continue
    if verifica "$m"; then
        manifesto=$m
        break
    fi
done
[ -n "$manifesto" ] || rifiuta "Il KlavoUSB del disco \"$radice\" non è stato creato da questo \
utente o è stato modificato: non viene avviato."
chmod -R u+rwx -- "$copia"

programma() {
    grep -qxF -- "./$1" <<EOF
$(sed 's/^[0-9a-f]*  //' "$manifesto")
EOF
}

# The portable Klavo's own files: the regular files of its folder that are not the program's.
mkdir -- "$originali" || exit 1
for f in "$disco"/* "$disco"/.[!.]*; do
    n=${f##*/}
    [ -f "$f" ] && [ ! -L "$f" ] || continue
    programma "$n" && continue
    cp -- "$f" "$originali/$n" && cp -- "$f" "$copia/$n" || exit 1
done

"$copia/klavo.exe" "$@"
esito=$?

# What it changed goes back to the disk, each file renamed into place so that nothing the disk
# holds (a link to another file) is written through.
for f in "$copia"/* "$copia"/.[!.]*; do
    n=${f##*/}
    [ -f "$f" ] || continue
    programma "$n" && continue
    cmp -s -- "$f" "$originali/$n" && continue
    t=$(mktemp -- "$disco/.klavousb.XXXXXXXX") || continue
    if cp -- "$f" "$t" && chmod 644 -- "$t" && mv -f -- "$t" "$disco/$n"; then :; else
        rm -f -- "$t"
    fi
done
for f in "$originali"/* "$originali"/.[!.]*; do
    n=${f##*/}
    [ -f "$f" ] && [ ! -e "$copia/$n" ] && rm -f -- "$disco/$n"
done
exit $esito
