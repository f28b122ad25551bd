#!/usr/bin/env bash
# Checks the source tree's layering: platform/ includes only itself; common/ only platform/ and
# itself; the subsystems never include shell/ or cli/ (the main window reaches them, not the other
# way round); the runs over files read no program-wide option; and no source file outside tests/
# grows past 800 lines.
set -uo pipefail
radice="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$radice" || exit 2
errori=0

# vietate CARTELLA MODELLO: the includes of CARTELLA's sources that match MODELLO.
vietate() {
    local trovate
    trovate=$(grep -rnE --include='*.h' --include='*.cpp' "^#include \"($2)/" "$1" 2>/dev/null)
    if [ -n "$trovate" ]; then
        echo "$1/ include ciò che non può includere:"
        echo "$trovate"
        errori=1
    fi
}

vietate platform 'common|shell|cli|encryption|generator|archive|protection|drives'
vietate common 'shell|cli|encryption|generator|archive|protection|drives'
for sottosistema in encryption generator archive protection drives; do
    vietate "$sottosistema" 'shell|cli'
done

# The runs over files and klavo-cli take their options as values: none of them reads or sets the
# program-wide variables that the windows keep as the options' mirror.
globali='EliminaFileOrigine|ChiediPasswordAvvio|SalvaOpzioniUscita|AlgoritmoCodifica|DaRigaComando|FileRigaComando|LunghezzaDati|AccessoArchivio'
usate=$(grep -nwE "$globali" encryption/Operazioni.h encryption/Operazioni.cpp encryption/cli/*.cpp \
    2>/dev/null)
if [ -n "$usate" ]; then
    echo "Le operazioni sui file usano variabili globali del programma:"
    echo "$usate"
    errori=1
fi

# Every program starts through platform/Avvio: one place names the application, so that no
# program gets a data folder of its own.
nomi=$(grep -rnE --include='*.cpp' 'set(ApplicationName|OrganizationName)' platform common \
    encryption generator archive protection drives shell cli | grep -v '^platform/Avvio.cpp:')
if [ -n "$nomi" ]; then
    echo "Nomi dell'applicazione impostati fuori da platform/Avvio.cpp:"
    echo "$nomi"
    errori=1
fi

lunghi=$(find platform common encryption generator archive protection drives shell cli tools \
    \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 wc -l | awk '$2 != "total" && $1 > 800')
if [ -n "$lunghi" ]; then
    echo "File sorgente di più di 800 righe:"
    echo "$lunghi"
    errori=1
fi

[ "$errori" -eq 0 ] && echo "Struttura dei sorgenti in ordine."
exit "$errori"
