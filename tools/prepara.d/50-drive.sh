#!/usr/bin/env bash
# Encrypted virtual drives. As root: lets udisks2 open TrueCrypt volumes (it treats volumes
# without a known header as possible TrueCrypt volumes only when /etc/udisks2/tcrypt.conf exists),
# then prepares the QEMU guest of the end-to-end drive test (Debian's kernel package fetched into
# a cache folder outside the repository, never committed). Does nothing when done already.
set -euo pipefail
[ "$(id -u)" -eq 0 ] || exit 0
if [ ! -e /etc/udisks2/tcrypt.conf ]; then
    mkdir -p /etc/udisks2
    touch /etc/udisks2/tcrypt.conf
fi
bash "$(dirname "$0")/../vm/prepara_ospite.sh" >/dev/null
