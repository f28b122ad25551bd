#!/usr/bin/env bash
# Creating a container of 256 MiB (headers and random data area) with KlavoFormat.exe beside
# dd from /dev/urandom of the same size, in the same folder; then, in the drive test's QEMU
# guest, throughput inside a mounted container beside the guest's own file system (about 90 s;
# KLAVO_BENCH_OSPITE=0 leaves it out). Usage: tools/bench_drive.sh [build]
set -euo pipefail
radice="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${KLAVO_BUILD:-$radice/build}}"
cartella=$(mktemp -d "${TMPDIR:-/var/tmp}/bench_drive.XXXXXX")
trap 'rm -rf "$cartella"' EXIT
export XDG_RUNTIME_DIR="$cartella/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
misura() { local t0 t1; t0=$(date +%s.%N); "$@" >/dev/null 2>&1; t1=$(date +%s.%N); echo "$t1 - $t0" | bc; }
for algoritmo in AES Serpent-Twofish-AES; do
    t=$(misura "$build/tc/KlavoFormat.exe" "$cartella/c.kevd" "$algoritmo" 256 "password" "Formatta in seguito")
    printf 'KlavoFormat.exe 256 MiB %-20s %6.2f s\n' "$algoritmo" "$t"
    rm -f "$cartella/c.kevd"
done
t=$(misura dd if=/dev/urandom of="$cartella/d" bs=1M count=256 conv=fsync)
printf 'dd if=/dev/urandom 256 MiB              %6.2f s\n' "$t"

# Throughput inside a mounted container beside the guest's own file system (tmpfs under an
# overlay, where the container file lies too), in the QEMU guest of the drive test: this
# machine's kernel may have no device-mapper, and emulation makes only the ratios meaningful.
# The container is opened with cryptsetup directly: the figures are those of dm-crypt and FAT.
[ "${KLAVO_BENCH_OSPITE:-1}" = 1 ] || exit 0
bash "$radice/tools/vm/ospite.sh" "$(cat <<OSPITE
set -e
for m in loop dm-mod dm-crypt algif_skcipher xts serpent_generic twofish_generic vfat nls_cp437 nls_ascii; do
    modprobe \$m
done
export XDG_RUNTIME_DIR=/tmp/run
mkdir -p -m 700 /tmp/run /mnt/drive
# MiB/s from dd's own count of bytes and seconds.
velocita() { LC_ALL=C dd "\$@" bs=1M 2>&1 | awk '/copied/ {printf "%.1f MiB/s", \$1 / \$(NF-3) / 1048576}'; }
prova() {
    scritto=\$(velocita if=/dev/zero of="\$1/dati" count=128 conv=fsync)
    sync; echo 3 > /proc/sys/vm/drop_caches
    letto=\$(velocita if="\$1/dati" of=/dev/null)
    rm -f "\$1/dati"
    echo "\$scritto|\$letto"
}
mkdir -p /var/tmp/banco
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
