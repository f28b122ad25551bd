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
avvio=$(date +%s)
passo() { echo "== [$(($(date +%s) - avvio)) s] $*"; }
TitoloTc="Drive Virtuale Criptato"

# The kernel cannot load modules on demand here (its helper would look for modprobe in the
# initrd), so everything is loaded first; FAT's default character set on Debian is ascii.
for m in loop dm-mod dm-crypt algif_skcipher xts serpent_generic twofish_generic vfat \
    nls_cp437 nls_ascii nls_iso8859-1 nls_utf8 fuse; do
    modprobe "$m" || echo "modulo $m non caricato"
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
# The guest has no file manager: what /e opens is written down instead.
mkdir -p /tmp/bin
printf '#!/bin/sh\necho "$1" >> /tmp/aperti\n' > /tmp/bin/xdg-open
chmod +x /tmp/bin/xdg-open
export PATH="/tmp/bin:$PATH"
sleep 2
# A window manager gives the dialogs the keyboard focus, as on a desktop.
openbox >/dev/null 2>&1 &
sleep 2

# Types a password in TrueCrypt.exe's password box and confirms it with Enter.
rispondi() {
    finestra=$(timeout 300 xdotool search --sync --onlyvisible --name "$TitoloTc" | head -n1)
    [ -n "$finestra" ] || { echo "nessuna finestra di TrueCrypt.exe"; return 1; }
    xdotool windowactivate --sync "$finestra" 2>/dev/null || xdotool windowfocus "$finestra" || true
    sleep 1
    xdotool type --delay 30 "$1"
    xdotool key Return
    n=0
    while xdotool search --onlyvisible --name "$TitoloTc" 2>/dev/null | grep -qx "$finestra"; do
        n=$((n + 1))
        [ "$n" -lt 120 ] || { echo "il dialogo della password resta aperto"; return 1; }
        sleep 0.5
    done
}

# Presses Enter on TrueCrypt.exe's next window, a message box.
conferma() {
    finestra=$(timeout 600 xdotool search --sync --onlyvisible --name "$TitoloTc" | head -n1)
    [ -n "$finestra" ] || { echo "nessun messaggio di TrueCrypt.exe"; return 1; }
    xdotool windowactivate --sync "$finestra" 2>/dev/null || xdotool windowfocus "$finestra" || true
    sleep 1
    xdotool key Return
    while xdotool search --onlyvisible --name "$TitoloTc" 2>/dev/null | grep -qx "$finestra"; do
        sleep 0.5
    done
}

# Waits for a TrueCrypt.exe run to end. A window of it that comes up meanwhile is a message (a
# failure, or a refused password): the run fails at once, with the kernel's last words, and the
# program is ended.
attendi() {
    pid="$1"
    n=0
    while kill -0 "$pid" 2>/dev/null; do
        if xdotool search --onlyvisible --name "$TitoloTc" >/dev/null 2>&1; then
            echo "TrueCrypt.exe mostra un messaggio invece di concludere"
            dmesg | tail -n 5
            kill "$pid"
            wait "$pid" 2>/dev/null || true
            return 1
        fi
        n=$((n + 1))
        [ "$n" -lt 600 ] || { echo "TrueCrypt.exe non conclude"; kill "$pid"; return 1; }
        sleep 0.5
    done
    wait "$pid"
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
    # As Klavo starts it: the password field empty, the password on standard input.
    printf '%s\n' "Segreta $nome" | "$tc/KlavoFormat.exe" "$f" "$nome" 24 "" "$fs" || { fallito "creazione $nome $fs"; cat /tmp/udisksd.log; return; }
    echo "creato in $(( $(date +%s) - inizio )) s"
    [ -z "$(loop_di "$f")" ] || fallito "loop lasciato dalla creazione"

        passo "$nome $fs: apertura"
    rm -f /tmp/aperti
    "$tc/TrueCrypt.exe" /v "$f" /a /q /e 2>&1 &
    pid=$!
    rispondi "Segreta $nome" || { fallito "dialogo di apertura"; kill $pid; return; }
    attendi $pid || { fallito "apertura $nome"; return; }
    punto=$(montato /media)
    [ -n "$punto" ] || { fallito "$nome non montato"; return; }
    t=$(awk -v p="$punto" '$2 == p {print $3}' /proc/mounts)
    if echo "$t" | grep -Eqx "$tipo"; then echo "montato in $punto ($t)"; else fallito "file system $t invece di $tipo"; fi
    sleep 1
    grep -Eqx "(file://)?$punto" /tmp/aperti 2>/dev/null || fallito "/e non ha aperto $punto"
    dd if=/dev/urandom of=/tmp/dati bs=1M count=8 2>/dev/null
    cp /tmp/dati "$punto/dati" && sync || fallito "scrittura in $punto"

    passo "$nome $fs: chiusura con /d <cartella> /q"
    "$tc/TrueCrypt.exe" /d "$punto" /q &
    attendi $! || fallito "chiusura $nome"
    [ -z "$(montato /media)" ] || fallito "$nome ancora montato"
    [ -z "$(loop_di "$f")" ] || fallito "loop rimasto dopo la chiusura"

    passo "$nome $fs: riapertura e rilettura"
    "$tc/TrueCrypt.exe" /v "$f" /a /q &
    pid=$!
    if [ "$nome" = AES ]; then
        # A wrong password: the message, then the password box again.
        rispondi "Sbagliata" && conferma || { fallito "password errata"; kill $pid; return; }
        passo "$nome $fs: password errata rifiutata"
    fi
    rispondi "Segreta $nome" || { fallito "dialogo di riapertura"; kill $pid; return; }
    attendi $pid || { fallito "riapertura $nome"; return; }
    punto=$(montato /media)
    cmp /tmp/dati "$punto/dati" && echo "dati riletti uguali" || fallito "dati diversi dopo la riapertura"

    passo "$nome $fs: chiusura di tutti con /d /q"
    "$tc/TrueCrypt.exe" /d /q &
    attendi $! || fallito "chiusura di tutti"
    [ -z "$(montato /media)" ] || fallito "ancora montato dopo /d /q"
    [ -z "$(loop_di "$f")" ] || fallito "loop rimasto dopo /d /q"
}

prova_contenitore AES FAT vfat
prova_contenitore Serpent-Twofish-AES NTFS 'ntfs3?|fuseblk'

echo "Errori: $errori"
[ "$errori" -eq 0 ]
