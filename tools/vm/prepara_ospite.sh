#!/usr/bin/env bash
# Prepares the guest of the drive test in a cache folder outside the repository
# ($KLAVO_CACHE_OSPITE, by default /var/cache/klavo-ospite): Debian's own kernel package (fetched
# with apt-get download, never committed), its modules indexed, and a busybox initrd that mounts
# the host's file system (shared read-only over 9p) under a writable overlay. Does nothing when
# all of it is there already.
set -euo pipefail
predefinita=/var/cache/klavo-ospite
[ "$(id -u)" -eq 0 ] || predefinita="${XDG_CACHE_HOME:-$HOME/.cache}/klavo-ospite"
cache="${KLAVO_CACHE_OSPITE:-$predefinita}"
mkdir -p "$cache"
cd "$cache"

if ! ls radice/boot/vmlinuz-* >/dev/null 2>&1; then
    pacchetto=$(apt-cache depends linux-image-amd64 | awk '/Depends: linux-image-[0-9]/ {print $2; exit}')
    [ -n "$pacchetto" ] || { echo "Pacchetto del kernel non trovato: eseguire apt-get update" >&2; exit 1; }
    rm -f linux-image-*.deb
    apt-get download "$pacchetto"
    rm -rf radice.nuova && dpkg-deb -x linux-image-*.deb radice.nuova
    rm -f linux-image-*.deb
    rm -rf radice && mv radice.nuova radice
fi
versione=$(ls radice/lib/modules | head -n1)
[ -f "radice/lib/modules/$versione/modules.dep" ] || depmod -b radice "$versione"

if [ ! -f initrd.img ] || [ "$(dirname "$0")/init" -nt initrd.img ]; then
    lavoro=$(mktemp -d)
    trap 'rm -rf "$lavoro"' EXIT
    mkdir -p "$lavoro"/{bin,moduli,proc,sys,dev,radice,nuova,scrivibile}
    cp "$(command -v busybox)" "$lavoro/bin/busybox"
    for m in virtio_pci 9pnet_virtio 9p overlay; do
        modprobe -d radice -S "$versione" --show-depends "$m" | awk '$1 == "insmod" {print $2}'
    done | awk '!visto[$0]++' > "$lavoro/ordine"
    : > "$lavoro/moduli/elenco"
    while read -r ko; do
        cp "$ko" "$lavoro/moduli/"
        basename "$ko" >> "$lavoro/moduli/elenco"
    done < "$lavoro/ordine"
    cp "$(dirname "$0")/init" "$lavoro/init"
    chmod +x "$lavoro/init"
    (cd "$lavoro" && find . | cpio -o -H newc --quiet | gzip -1) > initrd.img.nuovo
    mv initrd.img.nuovo initrd.img
fi
echo "$cache"
