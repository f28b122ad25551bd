#!/usr/bin/env bash
# Drives: creating VeraCrypt containers with KlavoFormat.exe (the window's line, the header keys'
# 500,000 iterations included) beside dd from /dev/urandom of the same size, in the same folder,
# at three sizes (the time per GiB shows whether it grows linearly) and with the cascades; then,
# in the drive test's QEMU guest, opening a VeraCrypt container with klavo-cli drive apri
# (udisks2: loop, unlock, mount) beside cryptsetup open on the same file, and throughput inside a
# mounted container beside the guest's own file system (a few minutes under emulation;
# KLAVO_BENCH_OSPITE=0 leaves it out). Usage: tools/bench_drive.sh [build]
set -euo pipefail
radice="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${KLAVO_BUILD:-$radice/build}}"
cartella=$(mktemp -d "${TMPDIR:-/var/tmp}/bench_drive.XXXXXX")
trap 'rm -rf "$cartella"' EXIT
export XDG_RUNTIME_DIR="$cartella/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
misura() { local t0 t1; t0=$(date +%s.%N); "$@" >/dev/null 2>&1; t1=$(date +%s.%N); echo "$t1 - $t0" | bc; }
crea() { printf 'password\n' | "$build/tc/KlavoFormat.exe" "$cartella/c.kevd" "$1" "$2" "" "Formatta in seguito" VeraCrypt; }
dd_casuale() { dd if=/dev/urandom of="$cartella/d" bs=1M count="$1" conv=fsync; }
rapporto() { echo "$1 / $2" | bc -l; }

echo "Creazione VeraCrypt AES contro dd if=/dev/urandom (stesse dimensioni, stessa cartella)"
for mib in 256 1024 2048; do
    t=$(misura crea AES "$mib")
    rm -f "$cartella/c.kevd"
    d=$(misura dd_casuale "$mib")
    rm -f "$cartella/d"
    printf '  %5d MiB: KlavoFormat %6.2f s (%5.2f s/GiB), dd %6.2f s, rapporto %.2f\n' \
        "$mib" "$t" "$(echo "$t * 1024 / $mib" | bc -l)" "$d" "$(rapporto "$t" "$d")"
    [ "$mib" = 1024 ] && aes=$t
done
echo "Cascate, 1 GiB, rispetto ad AES"
for algoritmo in Serpent-Twofish-AES AES-Twofish-Serpent Twofish-Serpent; do
    t=$(misura crea "$algoritmo" 1024)
    rm -f "$cartella/c.kevd"
    printf '  %-20s %6.2f s, rapporto %.2f\n' "$algoritmo" "$t" "$(rapporto "$t" "$aes")"
done
t=$(misura bash -c "printf 'password\n' | '$build/tc/KlavoFormat.exe' '$cartella/c.kevd' AES 1024 '' 'Formatta in seguito'")
rm -f "$cartella/c.kevd"
printf '  TrueCrypt AES         %6.2f s, rapporto %.2f\n' "$t" "$(rapporto "$t" "$aes")"

# In the guest: this machine's kernel may have no device-mapper, and emulation makes only the
# ratios meaningful. The throughput container is opened with cryptsetup directly: the figures
# are those of dm-crypt and FAT.
[ "${KLAVO_BENCH_OSPITE:-1}" = 1 ] || exit 0
bash "$radice/tools/vm/ospite.sh" "$(cat <<OSPITE
set -e
for m in loop dm-mod dm-crypt algif_skcipher xts serpent_generic twofish_generic vfat nls_cp437 nls_ascii; do
    modprobe \$m
done
export XDG_RUNTIME_DIR=/tmp/run
mkdir -p -m 700 /tmp/run /mnt/drive /run/dbus /etc/udisks2
touch /etc/udisks2/tcrypt.conf
dbus-daemon --system --fork
/lib/systemd/systemd-udevd --daemon
udevadm trigger --action=add >/dev/null 2>&1 || true
udevadm settle || true
/usr/libexec/udisks2/udisksd >/dev/null 2>&1 &
for i in \$(seq 1 60); do
    dbus-send --system --print-reply --dest=org.freedesktop.UDisks2 /org/freedesktop/UDisks2/Manager \
        org.freedesktop.DBus.Properties.Get string:org.freedesktop.UDisks2.Manager string:Version \
        >/dev/null 2>&1 && break
    sleep 1
done
secondi() { t0=\$(date +%s.%N); "\$@" >/dev/null 2>&1; t1=\$(date +%s.%N); echo "\$t1 - \$t0" | bc; }
mkdir -p /var/tmp/banco
f=/var/tmp/banco/v.kevd
printf 'password\n' | "$build/klavo-cli" drive crea "\$f" --dimensione 32 >/dev/null
apri_klavo() { printf 'password\n' | "$build/klavo-cli" drive apri "\$f"; }
apri_cryptsetup() {
    l=\$(losetup -f --show "\$f")
    printf password | cryptsetup open --type tcrypt --veracrypt "\$l" banco
}
k=\$(secondi apri_klavo)
"$build/klavo-cli" drive chiudi "\$f" >/dev/null
c=\$(secondi apri_cryptsetup)
cryptsetup close banco; losetup -d "\$(losetup -j "\$f" | cut -d: -f1)"
printf 'BANCO Apertura VeraCrypt AES: klavo-cli drive apri %.1f s (loop, sblocco, montaggio), cryptsetup open %.1f s, rapporto %.2f\n' "\$k" "\$c" "\$(echo "\$k / \$c" | bc -l)"
rm -f "\$f"

# MiB/s from dd's own count of bytes and seconds.
velocita() { LC_ALL=C dd "\$@" bs=1M 2>&1 | awk '/copied/ {printf "%.1f MiB/s", \$1 / \$(NF-3) / 1048576}'; }
prova() {
    scritto=\$(velocita if=/dev/zero of="\$1/dati" count=128 conv=fsync)
    sync; echo 3 > /proc/sys/vm/drop_caches
    letto=\$(velocita if="\$1/dati" of=/dev/null)
    rm -f "\$1/dati"
    echo "\$scritto|\$letto"
}
base=\$(prova /var/tmp/banco)
echo "BANCO file system dell'ospite: scrittura \${base%|*}, lettura \${base#*|}"
for algoritmo in AES Serpent-Twofish-AES; do
    f=/var/tmp/banco/c.kevd
    "$build/tc/KlavoFormat.exe" "\$f" "\$algoritmo" 160 password "Formatta in seguito"
    l=\$(losetup -f --show "\$f")
    printf password | cryptsetup open --type tcrypt --disable-veracrypt "\$l" banco
    mkfs.vfat /dev/mapper/banco >/dev/null
    mount /dev/mapper/banco /mnt/drive
    r=\$(prova /mnt/drive)
    umount /mnt/drive; cryptsetup close banco; losetup -d "\$l"; rm -f "\$f"
    echo "BANCO \$algoritmo: scrittura \${r%|*}, lettura \${r#*|}" \
        "(rapporti \$(echo "\$r|\$base" | awk -F'|' '{split(\$1,a," "); split(\$2,b," "); split(\$3,c," "); split(\$4,d," "); printf "%.2f / %.2f", a[1]/c[1], b[1]/d[1]}'))"
done
OSPITE
)" | tr -d "\r" | sed -n "s/.*BANCO //p"
