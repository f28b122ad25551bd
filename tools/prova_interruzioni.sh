#!/usr/bin/env bash
# Tries klavo-cli as an unlucky user would, many times over, and counts what went wrong.
#   tools/prova_interruzioni.sh [runs]   (root: it mounts tmpfs and bindfs folders)
# Interruptions: a random signal (INT, TERM, HUP, KILL) at a random moment of an encryption or
# decryption with source deletion, on ext4 and on a FUSE mount; afterwards the source must be
# whole, no output half written, no Tmp.dl_ and no temporary left (after KILL: none left once
# the next run has started). Full disks: runs on a tmpfs with a random amount of free space;
# each must end either done (output complete, source deleted) or failed with a message (no
# output, source whole, status 1).
set -euo pipefail
giri="${1:-40}"
radice="$(cd "$(dirname "$0")/.." && pwd)"
cli="${KLAVO_BUILD:-$radice/build}/klavo-cli"
lavoro="$(mktemp -d)"
trap 'umount -l "$lavoro/fuse" 2>/dev/null || true; umount -l "$lavoro/pieno" 2>/dev/null || true; rm -rf "$lavoro"' EXIT
mkdir -p "$lavoro/ext4" "$lavoro/base" "$lavoro/fuse" "$lavoro/pieno" "$lavoro/casa"
bindfs "$lavoro/base" "$lavoro/fuse"
export HOME="$lavoro/casa" XDG_DATA_HOME="$lavoro/casa/dati"
dati="$XDG_DATA_HOME/Klavo/Klavo"
head -c $((96 << 20)) /dev/urandom >"$lavoro/modello"
impronta="$(md5sum <"$lavoro/modello" | cut -d' ' -f1)"

difetti=0
difetto() {
    echo "DIFETTO (giro $1): $2"
    difetti=$((difetti + 1))
}

segnali=(INT TERM HUP KILL)
uccisi=0
for ((i = 1; i <= giri; i++)); do
    fs=$([ $((RANDOM % 2)) -eq 0 ] && echo ext4 || echo fuse)
    cartella="$lavoro/$fs"
    rm -f "$cartella"/* "$cartella"/.klavo-* 2>/dev/null || true
    if [ $((RANDOM % 2)) -eq 0 ]; then
        comando=cripta origine="$cartella/f.bin" uscita="$cartella/f.bin.Sft.###"
    else
        comando=decripta origine="$cartella/f.bin.Sff.###" uscita="$cartella/f.bin"
    fi
    cp "$lavoro/modello" "$origine"
    segnale=${segnali[$((RANDOM % 4))]}
    echo segreta | "$cli" "$comando" -e "$origine" >/dev/null 2>&1 &
    pid=$!
    sleep "0.$(printf %03d $((RANDOM % 150)))"
    kill -s "$segnale" "$pid" 2>/dev/null && uccisi=$((uccisi + 1)) || true
    wait "$pid" 2>/dev/null || true
    if [ -e "$origine" ]; then
        [ "$(md5sum <"$origine" | cut -d' ' -f1)" = "$impronta" ] || difetto "$i" "origine cambiata ($fs, $segnale)"
        [ ! -e "$uscita" ] || [ "$(stat -c %s "$uscita")" -ge $((96 << 20)) ] || difetto "$i" "uscita parziale ($fs, $segnale)"
    elif [ ! -e "$uscita" ]; then
        difetto "$i" "origine eliminata senza uscita ($fs, $segnale)"
    fi
    if [ "$segnale" = KILL ]; then
        echo segreta | "$cli" decripta "$lavoro/inesistente.Sff.###" >/dev/null 2>&1 || true
        printf 'x%.0s' {1..10} >"$cartella/dopo.txt"
        echo segreta | "$cli" cripta -a -e "$cartella/dopo.txt" >/dev/null 2>&1 || true
    fi
    [ ! -e "$dati/Tmp.dl_" ] || difetto "$i" "Tmp.dl_ rimasto ($fs, $segnale)"
    if ls -A "$cartella" | grep -q '^\.klavo-'; then difetto "$i" "provvisorio rimasto ($fs, $segnale)"; fi
done
echo "Interruzioni: $giri giri, $uccisi processi raggiunti dal segnale, difetti: $difetti"

difettiPrima=$difetti
mount -t tmpfs -o size=8m tmpfs "$lavoro/pieno"
riusciti=0 falliti=0
for ((i = 1; i <= giri; i++)); do
    rm -f "$lavoro/pieno"/* "$lavoro/pieno"/.klavo-* 2>/dev/null || true
    head -c $((3 << 20)) "$lavoro/modello" >"$lavoro/pieno/f.bin"
    head -c $(((RANDOM % 5200) * 1024)) /dev/zero >"$lavoro/pieno/riempitivo" 2>/dev/null || true
    esito=0
    echo segreta | "$cli" cripta -e "$lavoro/pieno/f.bin" >/dev/null 2>"$lavoro/errori" || esito=$?
    if [ "$esito" -eq 0 ]; then
        riusciti=$((riusciti + 1))
        [ ! -e "$lavoro/pieno/f.bin" ] || difetto "$i" "disco: riuscito ma origine presente"
        [ "$(stat -c %s "$lavoro/pieno/f.bin.Sft.###")" -eq $(((3 << 20) + 11)) ] || difetto "$i" "disco: uscita incompleta"
    else
        falliti=$((falliti + 1))
        [ ! -e "$lavoro/pieno/f.bin.Sft.###" ] || difetto "$i" "disco: fallito ma uscita presente"
        cmp -s <(head -c $((3 << 20)) "$lavoro/modello") "$lavoro/pieno/f.bin" || difetto "$i" "disco: origine cambiata"
        grep -q "Spazio su disco esaurito" "$lavoro/errori" || difetto "$i" "disco: causa mancante: $(cat "$lavoro/errori")"
    fi
    if ls -A "$lavoro/pieno" | grep -q '^\.klavo-'; then difetto "$i" "disco: provvisorio rimasto"; fi
done
echo "Disco pieno: $giri giri, $riusciti riusciti, $falliti falliti con messaggio, difetti: $((difetti - difettiPrima))"
[ "$difetti" -eq 0 ]
