#!/usr/bin/env bash
# klavo-cli's bash completion, sourced into a plain bash: commands, options, option values, and
# the files each command takes by their suffix.
set -uo pipefail
completamento="$1"
cartella=$(mktemp -d)
trap 'rm -rf "$cartella"' EXIT
cd "$cartella" || exit 2
touch lettera.txt lettera.txt.Fft.### nota.Sff.### disco.kevd rubrica.csv
mkdir Documenti
# shellcheck disable=SC1090
source "$completamento"
errori=0

# completa RIGA ATTESO: the words offered for the last word of the line, sorted, one line.
completa() {
    local riga=$1 atteso=$2
    read -ra COMP_WORDS <<<"$riga"
    [[ $riga == *' ' ]] && COMP_WORDS+=('')
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _klavo_cli
    local avuto
    avuto=$(printf '%s\n' "${COMPREPLY[@]}" | sort -u | tr '\n' ' ' | sed 's/ $//')
    if [ "$avuto" != "$atteso" ]; then
        echo "«$riga»: atteso «$atteso», avuto «$avuto»"
        errori=$((errori + 1))
    fi
}

completa 'klavo-cli d' 'decripta drive'
completa 'klavo-cli cripta --e' '--elimina'
completa 'klavo-cli cripta ' 'Documenti disco.kevd lettera.txt rubrica.csv'
completa 'klavo-cli decripta -e ' 'Documenti lettera.txt.Fft.### nota.Sff.###'
completa 'klavo-cli decripta --c' '--costo-elevato'
completa 'klavo-cli archivio im' 'importa'
completa 'klavo-cli archivio importa ' 'Documenti rubrica.csv'
completa 'klavo-cli archivio cerca U' 'URL UserID'
completa 'klavo-cli drive crea x.kevd --formato ' 'truecrypt veracrypt'
completa 'klavo-cli drive apri ' 'Documenti disco.kevd'
completa 'klavo-cli password ' '--aiuto --help valuta'

[ "$errori" -eq 0 ] && echo "Completamento di klavo-cli in ordine."
exit "$errori"
