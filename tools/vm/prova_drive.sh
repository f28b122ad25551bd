#!/bin/sh
# The drive test inside the guest (tools/vm/ospite.sh), as root on a kernel with device-mapper:
# the system bus, udev and udisks2 started by hand; VeraCrypt and TrueCrypt containers created by
# KlavoFormat.exe (the window's lines) and klavo-cli, their headers and the VeraCrypt vectors read
# by cryptsetup; containers opened, written, closed, opened again and read back through
# TrueCrypt.exe's own command lines (its password dialog answered on a virtual display), through
# klavo-cli drive and through cryptsetup itself; a wrong password and a damaged header refused.
# VeraCrypt's 500,000 iterations cost half a minute per try under emulation, a wrong password
# four minutes (cryptsetup then tries every hash of VeraCrypt): the drives opened many times
# carry a small PIM, which also takes the PIM's own path through udisks2.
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
cli="$build/klavo-cli"
vettori="$(cd "$(dirname "$0")/../.." && pwd)/tests/vettori/veracrypt"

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

# Types a password (and, when given, Tab and a PIM) in TrueCrypt.exe's password dialog and
# confirms it with Enter.
rispondi() {
    finestra=$(timeout 300 xdotool search --sync --onlyvisible --name "$TitoloTc" | head -n1)
    [ -n "$finestra" ] || { echo "nessuna finestra di TrueCrypt.exe"; return 1; }
    xdotool windowactivate --sync "$finestra" 2>/dev/null || xdotool windowfocus "$finestra" || true
    sleep 1
    xdotool type --delay 30 "$1"
    if [ -n "${2:-}" ]; then
        xdotool key Tab
        xdotool type --delay 30 "$2"
    fi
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

passo "Intestazioni TrueCrypt delle otto combinazioni lette da cryptsetup"
for nome in AES Serpent Twofish AES-Twofish AES-Twofish-Serpent Serpent-AES Serpent-Twofish-AES Twofish-Serpent; do
    f="$cartella/$nome.kevd"
    "$tc/KlavoFormat.exe" "$f" "$nome" 1 "Password $nome" "Formatta in seguito" || fallito "creazione $nome"
    catena=$(printf '%s' "Password $nome" | cryptsetup tcryptDump --batch-mode --disable-veracrypt "$f" 2>&1 | awk -F'[: \t]+' '/Cipher chain/ {print $3}')
    # cryptsetup names a cascade from the first cipher applied, TrueCrypt from the last.
    atteso=$(echo "$nome" | tr 'A-Z' 'a-z' | awk -F- '{for (i = NF; i > 0; i--) printf "%s%s", $i, (i > 1 ? "-" : "")}')
    [ "$catena" = "$atteso" ] && echo "$nome: $catena" || fallito "cryptsetup legge '$catena' per $nome"
    [ "$nome" = AES ] && cp "$f" "$cartella/tc-aes.kevd"
    rm -f "$f"
done

# The chain that cryptsetup reads in a header: tcryptDump's own options, the password on stdin.
catena_di() {
    f="$1" password="$2"
    shift 2
    printf '%s' "$password" | cryptsetup tcryptDump --batch-mode "$@" "$f" 2>&1 | awk -F'[: \t]+' '/Cipher chain/ {print $3}'
}
# The master key that cryptsetup reads, in hex.
chiave_di() {
    f="$1" password="$2"
    shift 2
    printf '%s' "$password" | cryptsetup tcryptDump --batch-mode --dump-volume-key "$@" "$f" 2>&1 |
        awk '/MK dump/ {d = 1; sub(/.*MK dump:/, "")} d && /^[ \t]*([0-9a-f][0-9a-f] ?)+[ \t]*$/ {gsub(/[ \t]/, ""); printf "%s", $0}'
}

# A vector's master keys as cryptsetup shows them: each cipher's data key beside its tweak key
# (the header keeps the data keys first, then the tweak keys).
chiavi_vettore() {
    awk -F' = ' -v v="[$1]" -v n="$2" '$0 == v {s = 1}
        s && $1 == "chiavi" {for (i = 0; i < n; i++) printf "%s%s", substr($2, 64 * i + 1, 64), substr($2, 64 * (n + i) + 1, 64); exit}' \
        "$vettori/vettori.txt"
}

passo "Vettori VeraCrypt letti da cryptsetup"
[ "$(chiave_di "$vettori/aes.kevd" "Klavo VeraCrypt" --veracrypt)" = "$(chiavi_vettore aes.kevd 1)" ] &&
    echo "aes.kevd: chiave uguale" || fallito "cryptsetup non legge la chiave del vettore AES"
[ "$(chiave_di "$vettori/serpent-twofish-aes-pim.kevd" "password di prova è" --veracrypt-pim 10)" = "$(chiavi_vettore serpent-twofish-aes-pim.kevd 3)" ] &&
    echo "serpent-twofish-aes-pim.kevd: chiave uguale" || fallito "cryptsetup non legge la chiave del vettore con PIM"
# The data area of the vector, through dm-crypt.
l=$(losetup -f --show -r "$vettori/serpent-twofish-aes-pim.kevd")
printf '%s' "password di prova è" | cryptsetup open --type tcrypt --readonly --veracrypt-pim 10 "$l" vettore &&
    cmp /dev/mapper/vettore "$vettori/serpent-twofish-aes-pim.dati" && echo "dati del vettore uguali" ||
    fallito "dati del vettore con PIM"
cryptsetup close vettore 2>/dev/null; losetup -d "$l"

passo "Intestazione VeraCrypt Twofish-Serpent con PIM fatta da klavo-cli"
[ "$(catena_di "$cartella/tc-aes.kevd" "Password AES")" = aes ] && echo "il TrueCrypt AES si legge anche senza --disable-veracrypt" || fallito "TrueCrypt AES"
rm -f "$cartella/tc-aes.kevd"
f="$cartella/vera-cascata.kevd"
printf 'Password cascata\n3\n' | "$cli" drive crea "$f" --dimensione 1 --algoritmo Twofish-Serpent --fs nessuno --pim || fallito "klavo-cli crea con PIM"
[ "$(catena_di "$f" "Password cascata" --veracrypt-pim 3)" = serpent-twofish ] && echo "VeraCrypt Twofish-Serpent con PIM" || fallito "cryptsetup non legge la cascata con PIM"
rm -f "$f"

# Writes 8 MiB into a mounted drive.
scrivi() {
    dd if=/dev/urandom of=/tmp/dati bs=1M count=8 2>/dev/null
    cp /tmp/dati "$1/dati" && sync || fallito "scrittura in $1"
}
controlla_tipo() {
    t=$(awk -v p="$1" '$2 == p {print $3}' /proc/mounts)
    if echo "$t" | grep -Eqx "$2"; then echo "montato in $1 ($t)"; else fallito "file system $t invece di $2"; fi
}

passo "VeraCrypt AES FAT, senza PIM (500.000 iterazioni), dalla riga della finestra"
f="$cartella/Drive AES.kevd"
inizio=$(date +%s)
# The window's line: the password on standard input, the format at the end.
printf '%s\n' "Segreta AES" | "$tc/KlavoFormat.exe" "$f" AES 24 "" FAT VeraCrypt || fallito "creazione AES FAT"
echo "creato in $(( $(date +%s) - inizio )) s"
[ -z "$(loop_di "$f")" ] || fallito "loop lasciato dalla creazione"
passo "AES FAT: apertura con TrueCrypt.exe"
rm -f /tmp/aperti
"$tc/TrueCrypt.exe" /v "$f" /a /q /e 2>&1 &
pid=$!
if rispondi "Segreta AES" && attendi $pid; then
    punto=$(montato /media)
    controlla_tipo "$punto" vfat
    sleep 1
    grep -Eqx "(file://)?$punto" /tmp/aperti 2>/dev/null || fallito "/e non ha aperto $punto"
    scrivi "$punto"
    passo "AES FAT: chiusura con /d <cartella> /q"
    "$tc/TrueCrypt.exe" /d "$punto" /q &
    attendi $! || fallito "chiusura AES"
    [ -z "$(montato /media)" ] && [ -z "$(loop_di "$f")" ] || fallito "AES ancora aperto"
else
    fallito "apertura AES"
    kill $pid 2>/dev/null || true
fi
rm -f "$f"

passo "VeraCrypt Serpent-Twofish-AES NTFS con PIM, da klavo-cli"
f="$cartella/Drive cascata.kevd"
printf 'Segreta cascata\n5\n' | "$cli" drive crea "$f" --dimensione 24 --algoritmo Serpent-Twofish-AES --fs NTFS --pim || fallito "klavo-cli crea NTFS"
passo "cascata NTFS: password errata, poi apertura con TrueCrypt.exe e il PIM"
"$tc/TrueCrypt.exe" /v "$f" /a /q &
pid=$!
if rispondi "Sbagliata" 5 && conferma && rispondi "Segreta cascata" 5 && attendi $pid; then
    echo "password errata rifiutata una volta"
    punto=$(montato /media)
    controlla_tipo "$punto" 'ntfs3?|fuseblk'
    scrivi "$punto"
    passo "cascata NTFS: chiusura e riapertura con klavo-cli drive"
    "$cli" drive chiudi "$punto" || fallito "klavo-cli chiudi"
    [ -z "$(montato /media)" ] && [ -z "$(loop_di "$f")" ] || fallito "cascata ancora aperta"
    punto=$(printf 'Segreta cascata\n5\n' | "$cli" drive apri "$f" --pim) || fallito "klavo-cli apri"
    cmp /tmp/dati "$punto/dati" && echo "dati riletti uguali" || fallito "dati diversi dopo la riapertura"
    passo "cascata NTFS: chiusura di tutti con /d /q"
    "$tc/TrueCrypt.exe" /d /q &
    attendi $! || fallito "chiusura di tutti"
    [ -z "$(montato /media)" ] && [ -z "$(loop_di "$f")" ] || fallito "ancora aperto dopo /d /q"
    passo "cascata NTFS: cryptsetup legge l'intestazione VeraCrypt (non come TrueCrypt) e i dati"
    [ "$(catena_di "$f" "Segreta cascata" --veracrypt-pim 5)" = aes-twofish-serpent ] &&
        echo "VeraCrypt Serpent-Twofish-AES: letto" || fallito "cryptsetup non legge la cascata"
    [ -z "$(catena_di "$f" "Segreta cascata" --disable-veracrypt)" ] && echo "rifiutato come TrueCrypt" || fallito "letto come TrueCrypt"
    l=$(losetup -f --show -r "$f")
    mkdir -p /mnt/prova
    printf '%s' "Segreta cascata" | cryptsetup open --type tcrypt --readonly --veracrypt-pim 5 "$l" prova &&
        ntfs-3g -o ro /dev/mapper/prova /mnt/prova && cmp /tmp/dati /mnt/prova/dati && echo "cryptsetup rilegge i dati" ||
        fallito "cryptsetup non rilegge i dati"
    umount /mnt/prova 2>/dev/null; cryptsetup close prova 2>/dev/null; losetup -d "$l"
else
    fallito "password errata o apertura della cascata"
    kill $pid 2>/dev/null || true
fi

passo "Intestazione danneggiata: rifiutata con il suo messaggio"
cp "$f" "$cartella/danneggiato.kevd"
printf '\377\377\377\377' | dd of="$cartella/danneggiato.kevd" bs=1 seek=100 conv=notrunc 2>/dev/null
messaggio=$(printf 'Segreta cascata\n5\n' | "$cli" drive apri "$cartella/danneggiato.kevd" --pim 2>&1 >/dev/null) && fallito "aperto con l'intestazione danneggiata"
echo "$messaggio" | grep -q "Password o PIM errati, oppure \"danneggiato.kevd\" non è un drive criptato" &&
    echo "rifiutato: $messaggio" || fallito "messaggio dell'intestazione danneggiata: $messaggio"
[ -z "$(loop_di "$cartella/danneggiato.kevd")" ] || fallito "loop lasciato dal rifiuto"
rm -f "$f" "$cartella/danneggiato.kevd"

passo "TrueCrypt AES-Twofish FAT da klavo-cli: si apre ancora"
f="$cartella/Drive TrueCrypt.kevd"
printf 'Segreta TrueCrypt\n' | "$cli" drive crea "$f" --dimensione 24 --algoritmo AES-Twofish --formato truecrypt || fallito "klavo-cli crea TrueCrypt"
[ "$(catena_di "$f" "Segreta TrueCrypt" --disable-veracrypt)" = twofish-aes ] || fallito "intestazione TrueCrypt"
if punto=$(printf 'Segreta TrueCrypt\n' | "$cli" drive apri "$f"); then
    controlla_tipo "$punto" vfat
    scrivi "$punto"
    "$cli" drive chiudi "$f" || fallito "klavo-cli chiudi TrueCrypt"
    punto=$(printf 'Segreta TrueCrypt\n' | "$cli" drive apri "$f") && cmp /tmp/dati "$punto/dati" &&
        echo "dati riletti uguali" || fallito "rilettura TrueCrypt"
    "$cli" drive chiudi "$punto" || fallito "chiusura TrueCrypt"
else
    fallito "apertura TrueCrypt"
fi
[ -z "$(montato /media)" ] && [ -z "$(loop_di "$f")" ] || fallito "TrueCrypt ancora aperto"

echo "Errori: $errori"
[ "$errori" -eq 0 ]
