#!/usr/bin/env bash
# Runs a command as root in a QEMU guest that boots Debian's own kernel (which has device-mapper
# and dm-crypt, unlike some sandboxed hosts) over the host's own file system, shared read-only
# under a writable overlay: the same programs, libraries and build folders. Emulated with TCG;
# KVM only when KLAVO_OSPITE_KVM=1 (some sandboxes offer a /dev/kvm whose guests never start).
# The guest's console is copied to standard output; the exit status is the command's.
# Usage: tools/vm/ospite.sh '<shell command>'
set -euo pipefail
qui="$(cd "$(dirname "$0")" && pwd)"
cache="$(bash "$qui/prepara_ospite.sh" | tail -n1)" || exit 1
kernel=$(ls "$cache"/radice/boot/vmlinuz-* | head -n1)
accel=(-accel tcg,thread=multi -cpu max)
[ "${KLAVO_OSPITE_KVM:-}" = 1 ] && accel=(-accel kvm -cpu host)
registro=$(mktemp)
# The command reaches the guest as a script in the cache folder, which the guest sees.
mkdir -p "$cache/comandi"
comando=$(mktemp "$cache/comandi/XXXXXX.sh")
printf '%s\n' "$1" > "$comando"
# The guest never outlives this script: stopped by its own time limit, or by this script's end
# however it comes (a test runner's time limit, an interruption).
pidfile="$comando.pid"
# Folders the guest must see even under /tmp, which is its own: the repository and the folder
# the command starts in (a test's build folder).
vedi="$(cd "$qui/../.." && pwd):$PWD"
ferma() {
    local pid
    pid=$(cat "$pidfile" 2>/dev/null || true)
    if [ -n "$pid" ] && grep -aq "$comando" "/proc/$pid/cmdline" 2>/dev/null; then
        kill "$pid" 2>/dev/null || true
    fi
    rm -f "$registro" "$comando" "$pidfile"
}
trap ferma EXIT
trap 'exit 143' TERM INT HUP
timeout "${KLAVO_ATTESA_OSPITE:-900}" qemu-system-x86_64 "${accel[@]}" -m 2048 -smp 2 \
    -nographic -no-reboot -nodefaults -serial stdio -pidfile "$pidfile" -device virtio-rng-pci \
    -kernel "$kernel" -initrd "$cache/initrd.img" \
    -virtfs local,path=/,mount_tag=radice,security_model=none,readonly=on,multidevs=remap \
    -append "console=ttyS0 panic=-1 quiet loglevel=3 klavo.cache=$cache klavo.comando=$comando klavo.vedi=$vedi" \
    < /dev/null > "$registro" 2>&1 &
macchina=$!
tail -n +1 --pid="$macchina" -f "$registro" &
wait "$macchina" || true
wait
esito=$(sed -n 's/.*KLAVO-OSPITE-ESITO: \([0-9]*\).*/\1/p' "$registro" | tail -n1)
[ -n "$esito" ] || { echo "Il sistema ospite non ha concluso il comando." >&2; exit 99; }
exit "$esito"
