#!/usr/bin/env bash
# The Debian package as an administrator and its users meet it (root): built from the build
# folder with cpack, checked by lintian (an error fails) and the validators, installed with apt,
# tried by two ordinary users on a virtual display, then purged, which must leave no file of it
# and nothing in the users' folders that sends to a program it took.
# The system-wide MIME types and launcher change what xdg-mime answers: never run it while the
# association tests run.
#   KLAVO_BLOCCO=FILE  the build and cpack wait for that lock file first (a build folder shared
#                      by several people or worktrees)
set -euo pipefail
radice="$(cd "$(dirname "$0")/.." && pwd)"
build="${KLAVO_BUILD:-$radice/build}"
[ "$(id -u)" -eq 0 ] || exec sudo KLAVO_BUILD="$build" KLAVO_BLOCCO="${KLAVO_BLOCCO:-}" bash "$0" "$@"
blocco=()
[ -n "${KLAVO_BLOCCO:-}" ] && blocco=(flock "$KLAVO_BLOCCO")
# Each user's programs get a session bus of their own that ends with them: with dbus-x11
# installed (most desktops) a D-Bus client given a display would otherwise autolaunch one that
# outlives the test and keeps its user from being removed.
if ! command -v dbus-run-session >/dev/null; then
    echo "prova_pacchetto: manca dbus-run-session (pacchetto dbus-bin)" >&2
    exit 2
fi
inizio=$SECONDS
lavoro=$(mktemp -d /tmp/klavo-pacchetto.XXXXXXXX)
chmod 755 "$lavoro"
utenti=(klavoprova1 klavoprova2)
xvfb=
klavo_pid=
klavo_utente=

pulisci() {
    [ -n "$klavo_pid" ] && kill "$klavo_pid" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    if dpkg-query -W -f='${Status}' klavo 2>/dev/null | grep -q installed; then
        DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq klavo >/dev/null 2>&1 || true
    fi
    local esito=0 u
    for u in "${utenti[@]}"; do
        id "$u" >/dev/null 2>&1 || continue
        togli_utente "$u" || esito=1
    done
    rm -rf "$lavoro"
    return "$esito"
}
# What a user's programs left (a bus, a Klavo) ended, then the user and his home removed; a
# failure says what failed and what still runs.
togli_utente() {
    local u=$1 errore
    if command -v loginctl >/dev/null && [ -d /run/systemd/system ]; then
        loginctl terminate-user "$u" >/dev/null 2>&1 || true
    fi
    pkill -KILL -u "$u" 2>/dev/null || true
    for _ in $(seq 50); do pgrep -u "$u" >/dev/null || break; sleep 0.1; done
    if ! errore=$(userdel -r "$u" 2>&1); then
        echo "prova_pacchetto: pulizia: userdel -r $u non riuscito: $errore" >&2
        pgrep -u "$u" >/dev/null && ps -o pid,etime,args -u "$u" | sed 's/^/  /' >&2
        return 1
    fi
}
trap 'pulisci || { echo "prova_pacchetto: pulizia non riuscita" >&2; exit 1; }' EXIT

fallisce() {
    echo "prova_pacchetto: $*" >&2
    [ -s "$lavoro/klavo.log" ] && sed 's/^/klavo: /' "$lavoro/klavo.log" >&2
    exit 1
}
passo() { echo "== $*"; }

# The files of a home through which the desktop would start a program that is not there, one a
# line with the reason: a launcher's or action's Exec/TryExec, a default of mimeapps.list naming
# a klavo launcher that no longer exists, a Thunar action or a script of the file managers that
# runs Klavo.
esiste_programma() {
    case "$1" in
    /*) [ -x "$1" ] ;;
    *) command -v "$1" >/dev/null ;;
    esac
}
rimandi_mancanti() {
    local casa=$1 f p lanciatore d
    while IFS= read -r -d '' f; do
        while IFS= read -r p; do
            p=${p#*=}
            if [[ "$p" == \"* ]]; then p=${p#\"}; p=${p%%\"*}; else p=${p%% *}; fi
            [ -z "$p" ] || esiste_programma "$p" || echo "$f: Exec/TryExec $p non esiste"
        done < <(grep -E '^(Try)?Exec=' "$f")
    done < <(find "$casa/.local/share/applications" "$casa/.local/share/kio" \
        "$casa/.local/share/file-manager" "$casa/.local/share/nemo" "$casa/.config/autostart" \
        -type f \( -name '*.desktop' -o -name '*.nemo_action' \) -print0 2>/dev/null)
    for f in "$casa/.config/mimeapps.list" "$casa/.local/share/applications/mimeapps.list"; do
        [ -f "$f" ] || continue
        while IFS= read -r lanciatore; do
            for d in "$casa/.local/share/applications" /usr/local/share/applications \
                /usr/share/applications; do
                [ -e "$d/$lanciatore" ] && continue 2
            done
            echo "$f: $lanciatore non esiste"
        done < <(grep -oE 'klavo[^=;[:space:]]*\.desktop' "$f" | sort -u)
    done
    if [ ! -e /usr/libexec/klavo/klavo ]; then
        f="$casa/.config/Thunar/uca.xml"
        grep -qs '/usr/libexec/klavo/' "$f" && echo "$f: azione di Klavo"
        grep -rls '/usr/libexec/klavo/' "$casa/.local/share/nautilus/scripts" \
            "$casa/.config/caja/scripts" 2>/dev/null | sed 's/$/: script di Klavo/'
    fi
    return 0
}

passo "pacchetto"
(cd "$build" && "${blocco[@]}" sh -c 'cmake --build . >/dev/null && cpack -G DEB' >"$lavoro/cpack.log") ||
    { cat "$lavoro/cpack.log"; fallisce "cpack non riuscito"; }
versione=$(sed -n 's/^project(Klavo VERSION \([0-9.]*\).*/\1/p' "$radice/CMakeLists.txt")
deb="$build/klavo_${versione}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fallisce "manca $deb"
dpkg-deb -I "$deb" | sed -n '/Package:/,$p'
# Qt's own buttons, dialogs and menus in Italian come from that package.
dpkg-deb -f "$deb" Depends | grep -q 'qt6-translations-l10n' ||
    fallisce "il pacchetto non dipende da qt6-translations-l10n"

passo "lintian"
lintian --fail-on error --tag-display-limit 0 --display-info "$deb" >"$lavoro/lintian" ||
    { cat "$lavoro/lintian"; fallisce "lintian: errori"; }
cat "$lavoro/lintian"
# Warnings and errors only: the information hardening-no-fortify-functions is lintian's guess,
# wrong for programs that call no fortifiable function; hardening-check below tells.
! grep -Eq "^[EW]: .*hardening" "$lavoro/lintian" || fallisce "lintian: programmi non induriti"

passo "run path"
# No program of the package or of its KlavoUSB bundle loads a library from the current folder.
dpkg-deb -x "$deb" "$lavoro/deb"
bash "$radice/tools/controlla_runpath.sh" "$lavoro/deb" "$lavoro/deb/usr/libexec/klavo/_KlavoUSB.exe" ||
    fallisce "run path non ammessi"

passo "installazione"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >/dev/null
dpkg -L klavo | sort >"$lavoro/file"
for f in /usr/bin/klavo /usr/bin/klavo-cli /usr/libexec/klavo/klavo /usr/libexec/klavo/VLHLP.hlp \
    "/usr/libexec/klavo/tc/TrueCrypt Format.exe" /usr/libexec/klavo/_KlavoUSB.exe \
    /usr/libexec/klavo/klavo-guardia /usr/lib/systemd/system/klavo-guardia.service \
    /usr/share/polkit-1/actions/it.orvane.klavo.policy /usr/share/applications/klavo.desktop \
    /usr/share/icons/hicolor/scalable/apps/klavo.svg /usr/share/icons/hicolor/16x16/apps/klavo.png \
    /usr/share/icons/hicolor/256x256/apps/klavo.png /usr/share/metainfo/it.orvane.klavo.metainfo.xml \
    /usr/share/mime/packages/klavo.xml /usr/share/man/man1/klavo.1.gz \
    /usr/share/man/man1/klavo-cli.1.gz /usr/share/doc/klavo/copyright \
    /usr/share/bash-completion/completions/klavo-cli; do
    grep -qxF "$f" "$lavoro/file" || fallisce "il pacchetto non installa $f"
done
# Every program hardened. Control-flow protection is not asked: Debian 12's crti.o carries no
# IBT/SHSTK note, so no program linked there (/usr/bin/ls included) can show it, though
# Klavo's own code is built with -fcf-protection.
mapfile -t programmi < <(while IFS= read -r f; do
    [ -f "$f" ] && [ -x "$f" ] && [ "$(head -c 4 "$f" | od -An -tx1 | tr -d ' ')" = 7f454c46 ] &&
        echo "$f"
done <"$lavoro/file")
[ "${#programmi[@]}" -ge 6 ] || fallisce "programmi installati: ${programmi[*]}"
hardening-check --nocfprotection "${programmi[@]}" || fallisce "hardening-check"
desktop-file-validate /usr/share/applications/klavo.desktop
xmllint --noout /usr/share/polkit-1/actions/it.orvane.klavo.policy /usr/share/mime/packages/klavo.xml
appstreamcli validate --no-net /usr/share/metainfo/it.orvane.klavo.metainfo.xml
[ "$(klavo --version)" = "Klavo $versione" ] || fallisce "klavo --version"
[ "$(klavo-cli --version)" = "klavo-cli $versione" ] || fallisce "klavo-cli --version"
grep -q "^ExecStart=/usr/libexec/klavo/klavo-guardia$" /usr/lib/systemd/system/klavo-guardia.service ||
    fallisce "ExecStart del servizio"
# The package enables nothing: only the wizard does, through the polkit action.
[ ! -e /etc/systemd/system/multi-user.target.wants/klavo-guardia.service ] ||
    fallisce "servizio attivato dall'installazione"
if [ ! -d /run/systemd/system ]; then
    # Where systemd runs this would start it; here the packaged service copies nothing.
    /usr/libexec/klavo/klavo-guardia --installa 2>"$lavoro/guardia.log" || fallisce "--installa"
    [ ! -e /usr/local/libexec/klavo-guardia ] && [ ! -e /etc/systemd/system/klavo-guardia.service ] ||
        fallisce "--installa del pacchetto ha copiato il servizio"
fi

for u in "${utenti[@]}"; do
    id "$u" >/dev/null 2>&1 && fallisce "l'utente $u esiste già"
    useradd -m -s /bin/sh "$u"
done
come() {
    local u=$1
    shift
    runuser -u "$u" -- env -i HOME="/home/$u" USER="$u" PATH=/usr/local/bin:/usr/bin:/bin \
        LANG=C.UTF-8 dbus-run-session -- "$@"
}
dati() { echo "/home/$1/.local/share/Klavo/Klavo"; }

passo "klavo-cli dal PATH"
u=${utenti[0]}
come "$u" sh -c 'head -c 300000 /dev/urandom >"$HOME/r.bin" && cp "$HOME/r.bin" "$HOME/r.orig"'
echo "parola segreta" | come "$u" klavo-cli cripta -v -e /home/$u/r.bin >/dev/null
[ -f "/home/$u/r.bin.Vft.###" ] && [ ! -e "/home/$u/r.bin" ] || fallisce "klavo-cli cripta"
echo "parola segreta" | come "$u" klavo-cli decripta -e "/home/$u/r.bin.Vft.###" >/dev/null
cmp "/home/$u/r.bin" "/home/$u/r.orig" || fallisce "klavo-cli: il file decriptato è diverso"
[ "$(come "$u" xdg-mime query filetype "/home/$u/r.bin" 2>/dev/null)" != \
    application/x-klavo-file-criptato ] || fallisce "tipo MIME di un file qualunque"
come "$u" cp "/home/$u/r.orig" "/home/$u/x.###"
[ "$(come "$u" xdg-mime query filetype "/home/$u/x.###")" = application/x-klavo-file-criptato ] ||
    fallisce "tipo MIME dei file criptati"
[ "$(come "$u" xdg-mime query default application/x-klavo-drive-virtuale-criptato)" = \
    klavo.desktop ] || fallisce "programma predefinito dei drive virtuali"

passo "klavo come utente, su uno schermo virtuale"
# Xvfb chooses a free display itself and names it once it accepts clients (-displayfd): no race
# with another server for a number, no probe answered by someone else's server. Then each test
# user, not root, must reach it.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$lavoro/schermo" >"$lavoro/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 150); do
    [ -s "$lavoro/schermo" ] && break
    kill -0 "$xvfb" 2>/dev/null || { cat "$lavoro/xvfb.log" >&2; fallisce "Xvfb non avviato"; }
    sleep 0.2
done
n=$(head -n 1 "$lavoro/schermo")
[[ "$n" =~ ^[0-9]+$ ]] || { cat "$lavoro/xvfb.log" >&2; fallisce "Xvfb non ha indicato lo schermo"; }
schermo=":$n"
for _ in $(seq 50); do [ -S "/tmp/.X11-unix/X$n" ] && break; sleep 0.2; done
[ -S "/tmp/.X11-unix/X$n" ] || fallisce "manca la presa /tmp/.X11-unix/X$n di Xvfb"
for w in "${utenti[@]}"; do
    for _ in $(seq 50); do
        runuser -u "$w" -- env -i DISPLAY="$schermo" xdotool getdisplaygeometry >/dev/null 2>&1 && continue 2
        kill -0 "$xvfb" 2>/dev/null || break
        sleep 0.2
    done
    fallisce "l'utente $w non raggiunge lo schermo $schermo di Xvfb"
done
x() { DISPLAY=$schermo xdotool "$@"; }
# The window with this exact title that is not among the ids given, once it shows.
attendi() {
    local titolo=$1 id
    shift
    for _ in $(seq 150); do
        for id in $(x search --onlyvisible --name "^$titolo\$" 2>/dev/null); do
            [[ " $* " == *" $id "* ]] || { echo "$id"; return 0; }
        done
        sleep 0.2
    done
    fallisce "la finestra \"$titolo\" non è comparsa"
}
tasti() {
    local f=$1
    shift
    x windowfocus --sync "$f" && x key --delay 100 "$@"
}
scrivi() { x windowfocus --sync "$1" && x type --delay 50 "$2"; }
contiene() {
    for _ in $(seq 100); do
        grep -qs "$2" "$1" && return 0
        sleep 0.2
    done
    fallisce "$1 non contiene $2"
}
# runuser itself in the background, not a shell around it; Klavo under the user's own session
# bus, which ends when Klavo ends.
avvia() {
    runuser -u "$1" -- env -i HOME="/home/$1" USER="$1" PATH=/usr/local/bin:/usr/bin:/bin \
        LANG=C.UTF-8 DISPLAY="$schermo" QT_QPA_PLATFORM=xcb \
        dbus-run-session -- klavo >>"$lavoro/klavo.log" 2>&1 &
    klavo_pid=$!
    klavo_utente=$1
}
# Klavo itself is stopped: its session bus, dbus-run-session and runuser then end by themselves.
ferma() {
    pkill -TERM -u "$klavo_utente" -x klavo 2>/dev/null || true
    wait "$klavo_pid" 2>/dev/null || true
    klavo_pid=
}

# Options saved and a start-up password set through the menus, in this user's folder.
avvia "$u"
principale=$(attendi Klavo)
contiene "$(dati "$u")/Setting.dat" "EliminaFileOrigine=True"
tasti "$principale" alt+o e
tasti "$principale" alt+o s
contiene "$(dati "$u")/Setting.dat" "EliminaFileOrigine=False"
sleep 2 # the wait window of the save
tasti "$principale" alt+o p
scrivi "$(attendi "Password di Avvio")" "avvio123"
x key Return
tasti "$(attendi Klavo "$principale")" Return
contiene "$(dati "$u")/Setting.dat" "ChiediPasswordAvvio=True"
for _ in $(seq 50); do [ -s "$(dati "$u")/Win.i_o" ] && break; sleep 0.2; done
[ -s "$(dati "$u")/Win.i_o" ] || fallisce "password di avvio non scritta"
sleep 2
ferma
sleep 1

# Started again it asks the password; three wrong ones are logged in this user's folder.
avvia "$u"
richiesta=$(attendi Klavo)
for tentativo in 1 2 3; do
    scrivi "$richiesta" "sbagliata"
    x key Return
    sleep 1
    messaggio=$(attendi Klavo "$richiesta")
    tasti "$messaggio" Return
    sleep 1
    for _ in $(seq 50); do
        x search --onlyvisible --name '^Klavo$' 2>/dev/null | grep -qx "$messaggio" || break
        sleep 0.2
    done
done
for _ in $(seq 50); do kill -0 "$klavo_pid" 2>/dev/null || break; sleep 0.2; done
kill -0 "$klavo_pid" 2>/dev/null && fallisce "klavo non è terminato dopo tre password errate"
wait "$klavo_pid" 2>/dev/null || true
klavo_pid=
[ "$(wc -l <"$(dati "$u")/alarm.jpg")" -eq 1 ] || fallisce "accesso non autorizzato non registrato"
# The system's short date (of the C locale here), a blank, the time.
grep -Eq '^[^ ].* [0-9]{2}:[0-9]{2}:[0-9]{2}'$'\r''$' "$(dati "$u")/alarm.jpg" ||
    fallisce "riga del registro degli accessi: $(cat -A "$(dati "$u")/alarm.jpg")"
for f in Setting.dat drv.dll alarm.jpg; do
    [ ! -e "/usr/libexec/klavo/$f" ] || fallisce "$f nella cartella del programma"
done

# Another user: none of it, and the default options of his own.
v=${utenti[1]}
come "$v" test ! -r "$(dati "$u")/Setting.dat" || fallisce "$v legge le opzioni di $u"
avvia "$v"
attendi Klavo >/dev/null
contiene "$(dati "$v")/Setting.dat" "ChiediPasswordAvvio=False"
ferma
for f in alarm.jpg Win.i_o; do
    [ ! -e "$(dati "$v")/$f" ] || fallisce "$v ha $f"
done
grep -q "EliminaFileOrigine=True" "$(dati "$v")/Setting.dat" || fallisce "opzioni di $v"

passo "associazione dei file e klavo-registro --rimuovi"
# The association of the packaged Klavo, as Strumenti > Estensione file criptati hands it to the
# importer: the package gives the types and their handler, the user gets only the menus' entries.
exe=/usr/libexec/klavo/klavo
printf '%s\r\n' REGEDIT4 '[HKEY_CLASSES_ROOT\.###]' '@="File Criptato"' \
    '[HKEY_CLASSES_ROOT\File Criptato]' '@="FILE ###"' \
    '[HKEY_CLASSES_ROOT\File Criptato\shell\open\command]' "@=\"\\\"$exe\\\" /d %1\"" \
    '[HKEY_CLASSES_ROOT\*\Shell\File###]' '@="Cripta con Klavo"' \
    '[HKEY_CLASSES_ROOT\*\Shell\File###\Command]' "@=\"\\\"$exe\\\" /c %1\"" \
    '[HKEY_CLASSES_ROOT\.kevd]' '@="Drive Virtuale Criptato"' \
    '[HKEY_CLASSES_ROOT\Drive Virtuale Criptato]' '@="Drive Virtuale Criptato"' \
    '[HKEY_CLASSES_ROOT\Drive Virtuale Criptato\shell\open\command]' \
    "@=\"\\\"$exe\\\" /o %1\"" >"$lavoro/Klavo.dat"
chmod 644 "$lavoro/Klavo.dat"
for w in "${utenti[@]}"; do
    runuser -u "$w" -- env -i HOME="/home/$w" USER="$w" PATH=/usr/local/bin:/usr/bin:/bin \
        LANG=C.UTF-8 DISPLAY="$schermo" QT_QPA_PLATFORM=xcb \
        dbus-run-session -- /usr/libexec/klavo/klavo-registro "$lavoro/Klavo.dat" \
        >>"$lavoro/klavo.log" 2>&1 &
    registro=$!
    domanda=$(attendi "Klavo - Associazioni dei file")
    tasti "$domanda" Return
    tasti "$(attendi "Klavo - Associazioni dei file" "$domanda")" Return
    wait "$registro" || fallisce "klavo-registro non riuscito per $w"
    [ -e "/home/$w/.local/share/kio/servicemenus/klavo-file###.desktop" ] ||
        fallisce "associazione: manca la voce di Dolphin di $w"
    grep -qs "Cripta con Klavo" "/home/$w/.config/Thunar/uca.xml" ||
        fallisce "associazione: manca l'azione di Thunar di $w"
    scritti=$(find "/home/$w/.local/share/applications" "/home/$w/.local/share/mime" \
        "/home/$w/.local/share/icons" -iname '*klavo*' 2>/dev/null || true)
    [ -z "$scritti" ] || fallisce "associazione: $w ha copie di ciò che dà il pacchetto: $scritti"
    [ "$(come "$w" xdg-mime query default application/x-klavo-file-criptato)" = klavo.desktop ] ||
        fallisce "associazione: programma predefinito dei file criptati di $w"
done
# The first user removes it as the README says, twice; the second leaves his for the check below,
# which must then find it.
come "$u" /usr/libexec/klavo/klavo-registro --rimuovi >"$lavoro/rimuovi" ||
    fallisce "klavo-registro --rimuovi: $(cat "$lavoro/rimuovi")"
grep -q "rimossa da /home/$u/.config/Thunar/uca.xml l'azione" "$lavoro/rimuovi" ||
    fallisce "klavo-registro --rimuovi non dice che cosa ha tolto: $(cat "$lavoro/rimuovi")"
[ "$(come "$u" /usr/libexec/klavo/klavo-registro --rimuovi)" = \
    "Nessuna associazione di Klavo da rimuovere per questo utente." ] ||
    fallisce "klavo-registro --rimuovi eseguito di nuovo"

passo "rimozione"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq klavo >/dev/null
while IFS= read -r f; do
    [ -d "$f" ] && continue
    [ ! -e "$f" ] && [ ! -L "$f" ] || fallisce "$f resta dopo apt purge"
done <"$lavoro/file"
for d in /usr/libexec/klavo /usr/share/doc/klavo /var/lib/klavo-guardia; do
    [ ! -e "$d" ] || fallisce "$d resta dopo apt purge"
done
! grep -rqs klavo /usr/share/mime/packages /usr/share/applications/mimeinfo.cache ||
    fallisce "tipi MIME o programma predefinito restano dopo apt purge"
[ -z "$(find /usr/share/mime -name '*klavo*' -print -quit)" ] || fallisce "database MIME"

# Nothing of the desktop's in the users' folders sends to a program or launcher the purge took.
[ -z "$(rimandi_mancanti "/home/$u")" ] ||
    fallisce "dopo apt purge, rimandi a programmi mancanti: $(rimandi_mancanti "/home/$u")"
# The second user skipped klavo-registro --rimuovi: the check must see what he kept.
rimasti=$(rimandi_mancanti "/home/$v")
if ! grep -q "Thunar/uca.xml" <<<"$rimasti" || ! grep -q "kio/servicemenus" <<<"$rimasti"; then
    fallisce "il controllo dei rimandi non vede le voci rimaste a $v: $rimasti"
fi

echo "prova_pacchetto: tutto in ordine in $((SECONDS - inizio)) s"
