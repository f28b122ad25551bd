#!/bin/sh
# KlavoUSB's handler for attached disks, written into this user's data folder by the package.
# It runs the portable Klavo of the disk it is given only as a private copy that matches, file
# for file, a portable Klavo that this user installed (the manifests beside this script, made
# at installation). Nothing is run from the disk, nor read from it after the check: a disk
# that this user's package did not make is refused. Of the disk's other files only the portable
# Klavo's own (settings, closing option, access log, by name) travel with it: copied in, and
# what it changed written back. A qt.conf, a library or a plugin planted beside the program
# never reaches the copy, where Qt or the loader would take it up.
#   avvia-klavousb ROOT_OF_THE_DISK [ARGUMENTS...]
# The package fills in the two lists below from the program's own.
set -u
# What would make the loader or Qt load code from elsewhere: the portable Klavo loads only what
# its folder holds (and the system's own libraries).
unset %VARIABILI_CARICAMENTO%
nomi_utente='%NOMI_FILE_UTENTE%'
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
# Copies left by a handler that was killed outright go, once it and its program have ended.
for d in "$base"/avvio.*; do
    [ -f "$d/processi" ] || continue
    vivo=
    while read -r p; do
        kill -0 "$p" 2>/dev/null && vivo=1
    done <"$d/processi"
    [ -n "$vivo" ] || rm -rf -- "$d"
done
lavoro=$(mktemp -d -- "$base/avvio.XXXXXXXX") || exit 1
trap 'rm -rf -- "$lavoro"' EXIT
# Stopped by a signal: the program is asked to end, what it wrote goes back to the disk, then the
# copy goes (on EXIT). Before the program runs there is nothing to wait for.
figlio=
fermato=
interrotto=
ferma() {
    fermato=$1
    interrotto=1
    if [ -n "$figlio" ]; then
        kill -TERM "$figlio" 2>/dev/null
    else
        exit "$fermato"
    fi
}
trap 'ferma 129' HUP
trap 'ferma 130' INT
trap 'ferma 143' TERM
echo $$ >"$lavoro/processi"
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

# The portable Klavo's own files, by name: regular files, not links, and none of the program's.
mkdir -- "$originali" || exit 1
for n in $nomi_utente; do
    f="$disco/$n"
    [ -f "$f" ] && [ ! -L "$f" ] || continue
    programma "$n" && continue
    cp -- "$f" "$originali/$n" && cp -- "$f" "$copia/$n" || exit 1
done

# Started from the user's home, never from a folder of the disk's choosing; the program's
# standard input stays its own although it runs in the background, so that a signal reaches
# this handler while it waits.
cd -- "${HOME:-/}" 2>/dev/null || cd /
"$copia/klavo.exe" "$@" <&0 &
figlio=$!
echo "$figlio" >>"$lavoro/processi"
# A trapped signal ends the wait early: it is waited for again until it has ended.
while :; do
    interrotto=
    wait "$figlio"
    esito=$?
    [ -n "$interrotto" ] || break
done

# What it changed goes back to the disk, each file renamed into place so that nothing the disk
# holds (a link to another file) is written through.
for n in $nomi_utente; do
    f="$copia/$n"
    [ -f "$f" ] || continue
    programma "$n" && continue
    cmp -s -- "$f" "$originali/$n" && continue
    t=$(mktemp -- "$disco/.klavousb.XXXXXXXX") || continue
    if cp -- "$f" "$t" && chmod 644 -- "$t" && mv -f -- "$t" "$disco/$n"; then :; else
        rm -f -- "$t"
    fi
done
for n in $nomi_utente; do
    [ -f "$originali/$n" ] && [ ! -e "$copia/$n" ] && rm -f -- "$disco/$n"
done
exit "${fermato:-$esito}"
