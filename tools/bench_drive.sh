#!/usr/bin/env bash
# Creating a container of 256 MiB (headers and random data area) with KlavoFormat.exe beside
# dd from /dev/urandom of the same size, in the same folder. Usage: tools/bench_drive.sh [build]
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
