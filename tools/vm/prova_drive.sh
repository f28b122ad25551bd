#!/bin/sh
# The drive test inside the guest (tools/vm/ospite.sh), as root on a kernel with device-mapper:
# the system bus, udev and udisks2 started by hand, containers created by KlavoFormat.exe, their
# headers read by cryptsetup, and opened, written, closed, opened again and read back through
# TrueCrypt.exe's own command lines, its password dialog answered on a virtual display.
# Usage: prova_drive.sh <build folder>
set -eu
build="$1"
tc="$build/tc"
cartella=/tmp/drive
mkdir -p "$cartella"
errori=0
fallito() { echo "FALLITO: $*"; errori=$((errori + 1)); }
passo() { echo "== $*"; }

for m in loop dm-mod dm-crypt algif_skcipher xts serpent_generic twofish_generic vfat \
    nls_cp437 nls_iso8859-1 nls_utf8 fuse ntfs3; do
    modprobe "$m" 2>/dev/null || true
done
mkdir -p /run/dbus /etc/udisks2
touch /etc/udisks2/tcrypt.conf
dbus-daemon --system --fork
/lib/systemd/systemd-udevd --daemon
udevadm trigger --action=add >/dev/null 2>&1 || true
udevadm settle || true
/usr/libexec/udisks2/udisksd >/tmp/udisksd.log 2>&1 &
for i in $(seq 1 60); do
    dbus-send --system --print-reply --dest=org.freedesktop.UDisks2 /org/freedesktop/UDisks2/Manager \
        org.freedesktop.DBus.Properties.Get string:org.freedesktop.UDisks2.Manager string:Version \
        >/dev/null 2>&1 && break
    sleep 1
done
Xvfb :7 -screen 0 1024x768x24 >/dev/null 2>&1 &
export DISPLAY=:7 XDG_RUNTIME_DIR=/tmp/runtime LANG=it_IT.UTF-8 QT_QPA_PLATFORM=xcb
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
sleep 2
# A window manager gives the dialogs the keyboard focus, as on a desktop.
openbox >/dev/null 2>&1 &
sleep 2

# Answers the dialogs of a TrueCrypt.exe run: each argument is a password to type in the
# password box, or "INVIO" to press Enter on a message box.
rispondi() {
    for risposta in "$@"; do
        finestra=$(timeout 300 xdotool search --sync --onlyvisible --name "Drive Virtuale Criptato" | head -n1)
        [ -n "$finestra" ] || { echo "nessuna finestra di TrueCrypt.exe"; return 1; }
        echo "finestra: $(xdotool getwindowname "$finestra")"
        xdotool windowactivate --sync "$finestra" 2>/dev/null || xdotool windowfocus "$finestra" || true
        sleep 1
        if [ "$risposta" != INVIO ]; then
            xdotool type --delay 30 "$risposta"
        fi
        xdotool key Return
        # The box goes away before the next one comes.
        n=0
        while xdotool search --onlyvisible --name "Drive Virtuale Criptato" >/dev/null 2>&1; do
            n=$((n + 1))
            [ "$n" -lt 240 ] || { echo "la finestra resta aperta"; return 1; }
            sleep 0.5
        done
    done
}

montato() { awk -v c="$1" '$1 ~ /^\/dev\/(mapper|dm-)/ && $2 ~ c {print $2}' /proc/mounts | head -n1; }
loop_di() { losetup -j "$1" | cut -d: -f1; }

passo "Intestazioni delle otto combinazioni lette da cryptsetup"
for nome in AES Serpent Twofish AES-Twofish AES-Twofish-Serpent Serpent-AES Serpent-Twofish-AES Twofish-Serpent; do
    f="$cartella/$nome.kevd"
    "$tc/KlavoFormat.exe" "$f" "$nome" 1 "Password $nome" "Formatta in seguito" || fallito "creazione $nome"
    catena=$(printf '%s' "Password $nome" | cryptsetup tcryptDump --batch-mode --disable-veracrypt "$f" 2>&1 | awk -F'[: \t]+' '/Cipher chain/ {print $3}')
    # cryptsetup names a cascade from the first cipher applied, TrueCrypt from the last.
    atteso=$(echo "$nome" | tr 'A-Z' 'a-z' | awk -F- '{for (i = NF; i > 0; i--) printf "%s%s", $i, (i > 1 ? "-" : "")}')
    [ "$catena" = "$atteso" ] && echo "$nome: $catena" || fallito "cryptsetup legge '$catena' per $nome"
    rm -f "$f"
done

prova_contenitore() {
    nome="$1" fs="$2" tipo="$3"
    f="$cartella/Drive $nome.kevd"
    passo "$nome $fs: creazione"
    inizio=$(date +%s)
    "$tc/KlavoFormat.exe" "$f" "$nome" 24 "Segreta $nome" "$fs" || { fallito "creazione $nome $fs"; cat /tmp/udisksd.log; return; }
    echo "creato in $(( $(date +%s) - inizio )) s"
    [ -z "$(loop_di "$f")" ] || fallito "loop lasciato dalla creazione"

    # A wrong password costs minutes here: cryptsetup tries every TrueCrypt and VeraCrypt key
    # derivation before it gives up, which emulation makes slow.
    passo "$nome $fs: apertura"
    "$tc/TrueCrypt.exe" /v "$f" /a /q /e 2>&1 &
    pid=$!
    rispondi "Segreta $nome" || { fallito "dialogo di apertura"; kill $pid; return; }
    wait $pid || fallito "apertura $nome: uscita $?"
    punto=$(montato /media)
    [ -n "$punto" ] || { fallito "$nome non montato"; return; }
    t=$(awk -v p="$punto" '$2 == p {print $3}' /proc/mounts)
    case "$t" in $tipo) echo "montato in $punto ($t)";; *) fallito "file system $t invece di $tipo";; esac
    dd if=/dev/urandom of=/tmp/dati bs=1M count=8 2>/dev/null
    cp /tmp/dati "$punto/dati" && sync || fallito "scrittura in $punto"

    passo "$nome $fs: chiusura con /d <cartella> /q"
    "$tc/TrueCrypt.exe" /d "$punto" /q || fallito "chiusura $nome"
    [ -z "$(montato /media)" ] || fallito "$nome ancora montato"
    [ -z "$(loop_di "$f")" ] || fallito "loop rimasto dopo la chiusura"

    passo "$nome $fs: riapertura e rilettura"
    "$tc/TrueCrypt.exe" /v "$f" /a /q &
    pid=$!
    rispondi "Segreta $nome" || { fallito "dialogo di riapertura"; kill $pid; return; }
    wait $pid || fallito "riapertura $nome"
    punto=$(montato /media)
    cmp /tmp/dati "$punto/dati" && echo "dati riletti uguali" || fallito "dati diversi dopo la riapertura"

    passo "$nome $fs: chiusura di tutti con /d /q"
    "$tc/TrueCrypt.exe" /d /q || fallito "chiusura di tutti"
    [ -z "$(montato /media)" ] || fallito "ancora montato dopo /d /q"
    [ -z "$(loop_di "$f")" ] || fallito "loop rimasto dopo /d /q"
}

prova_contenitore AES FAT vfat
prova_contenitore Serpent-Twofish-AES NTFS 'ntfs*|fuseblk'

echo "Errori: $errori"
[ "$errori" -eq 0 ]
