#!/usr/bin/env bash
# Installs the De Raduvadori protection service (klavo-guardia) as a systemd service, when run as
# root on a machine whose systemd is running and where the service has been built; does nothing
# when the installed copy is already the built one. Elsewhere (a container, CI) it says why it
# skips: the tests start the service themselves.
set -euo pipefail
radice="$(cd "$(dirname "$0")/../.." && pwd)"
programma="${KLAVO_BUILD:-$radice/build}/klavo-guardia"
installato=/usr/local/libexec/klavo-guardia
unita=/etc/systemd/system/klavo-guardia.service

if [ "$(id -u)" -ne 0 ]; then
    echo "klavo-guardia: non installato (servono i diritti di amministratore)"
    exit 0
fi
if [ ! -d /run/systemd/system ]; then
    echo "klavo-guardia: non installato (systemd non è in esecuzione)"
    exit 0
fi
if [ ! -x "$programma" ]; then
    echo "klavo-guardia: non ancora compilato; rieseguire tools/prepara.sh dopo la compilazione"
    exit 0
fi
if [ -f "$unita" ] && cmp -s "$programma" "$installato" && systemctl is-active --quiet klavo-guardia; then
    exit 0
fi
"$programma" --installa
