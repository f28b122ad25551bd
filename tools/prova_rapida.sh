#!/usr/bin/env bash
# The quick loop: builds Klavo into build/ (or the folder in KLAVO_BUILD) and runs the tests
# labelled unita and finestre, headless. It leaves the machine as it found it: no packages, no
# users, no service, no test labelled root or ospite. Run by root, the tests get a mount
# namespace of their own, so the file systems that some of them mount for a moment never reach
# the system's. Extra arguments go to ctest (e.g. -R test_forte).
#   KLAVO_BLOCCO=FILE  the build waits for that lock file first (a build folder shared by several
#                      people or worktrees)
set -euo pipefail
radice="$(cd "$(dirname "$0")/.." && pwd)"
build="${KLAVO_BUILD:-$radice/build}"
for programma in cmake ninja ctest; do
    if ! command -v "$programma" >/dev/null; then
        echo "prova_rapida: manca $programma: tools/prepara.sh installa ciò che serve" >&2
        exit 2
    fi
done

inizio=$SECONDS
blocco=()
[ -n "${KLAVO_BLOCCO:-}" ] && blocco=(flock "$KLAVO_BLOCCO")
if [ ! -f "$build/build.ninja" ]; then
    launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    "${blocco[@]}" cmake -S "$radice" -B "$build" -G Ninja \
        -DCMAKE_BUILD_TYPE="${KLAVO_TIPO:-RelWithDebInfo}" "${launcher[@]}" >/dev/null
fi
# Only what the tests of the two labels need (each test names what it runs): the benchmarks and
# the vector writers are left as they are. The first step also configures again when a
# CMakeLists.txt changed, so that the list of tests is the current one.
"${blocco[@]}" cmake --build "$build" -j "$(nproc)" --target klavo_logica
etichette='^(unita|finestre)$'
# The executables that the tests run (the others are scripts), and the KlavoUSB package, which
# test_runpath reads with every program of the build.
mapfile -t bersagli < <(cd "$build" && ctest -N -V -L "$etichette" | awk -v b="$PWD/" '
    $2 == "Test" && $3 == "command:" && NF == 4 && index($4, b) == 1 {
        print substr($4, length(b) + 1)
    }')
bersagli+=(klavousb)
"${blocco[@]}" cmake --build "$build" -j "$(nproc)" --target "${bersagli[@]}"
compilato=$SECONDS

spazio=()
if [ "$(id -u)" -eq 0 ] && unshare --mount --propagation private true 2>/dev/null; then
    spazio=(unshare --mount --propagation private)
fi
cd "$build"
esito=0
QT_QPA_PLATFORM=offscreen "${spazio[@]}" ctest --output-on-failure -j "$(nproc)" \
    -L "$etichette" "$@" || esito=$?
echo "prova_rapida: compilazione $((compilato - inizio)) s, prove $((SECONDS - compilato)) s"
exit "$esito"
