#!/usr/bin/env bash
# The Debian package as an administrator and its users meet it (root): built from the build
# folder with cpack, checked by lintian (an error fails) and the validators, installed with apt,
# tried by two ordinary users on a virtual display, then purged, which must leave no file of it.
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

passo "pacchetto"
(cd "$build" && "${blocco[@]}" sh -c 'cmake --build . >/dev/null && cpack -G DEB' >"$lavoro/cpack.log") ||
    { cat "$lavoro/cpack.log"; fallisce "cpack non riuscito"; }
versione=$(sed -n 's/^project(Klavo VERSION \([0-9.]*\).*/\1/p' "$radice/CMakeLists.txt")
deb="$build/klavo_${versione}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fallisce "manca $deb"
dpkg-deb -I "$deb" | sed -n '/Package:/,$p'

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
for n in $(seq 150 199); do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    schermo=":$n"
    for _ in $(seq 50); do
        DISPLAY=$schermo xdotool getdisplaygeometry >/dev/null 2>&1 && break 2
        kill -0 "$xvfb" 2>/dev/null || break
        sleep 0.2
    done
    kill "$xvfb" 2>/dev/null
    xvfb=
done
[ -n "$xvfb" ] || fallisce "Xvfb non avviato"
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

echo "prova_pacchetto: tutto in ordine in $((SECONDS - inizio)) s"
