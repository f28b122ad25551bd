#!/usr/bin/env bash
# Builds the libFuzzer harnesses of tests/fuzz with clang into build-fuzz/ (or the folder in
# KLAVO_BUILD_FUZZ) and runs each for the seconds given, 5 by default: tools/fuzz.sh 600 for a
# long search. A crash, a sanitizer report or a broken property fails the run; the input that
# caused it is kept in <build>/fuzz/artefatti/, and running the harness on that file repeats it.
set -euo pipefail
secondi="${1:-5}"
radice="$(cd "$(dirname "$0")/.." && pwd)"
build="${KLAVO_BUILD_FUZZ:-$radice/build-fuzz}"
if ! command -v clang++ >/dev/null; then
    echo "fuzz: clang++ mancante (tools/prepara.sh lo installa)" >&2
    exit 1
fi
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

# Debug keeps the assertions on; -O1 keeps the harnesses quick.
cmake -S "$radice" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKLAVO_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=Debug -DKLAVO_INDURITO=OFF -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" "${launcher[@]}" >/dev/null
cmake --build "$build" --target fuzz -j "$(nproc)"

cartella="$build/fuzz"
mkdir -p "$cartella/artefatti"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# The harnesses write a file or more a run, and the code under test may force them to disk: in
# memory, when there is /dev/shm, that costs nothing.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    export TMPDIR=/dev/shm
fi
esito=0
while read -r nome; do
    [ -n "$nome" ] || continue
    # New inputs go to the corpus of the build folder; the committed seeds are only read.
    corpus="$cartella/corpus/$nome"
    mkdir -p "$corpus"
    semi=()
    [ -d "$radice/tests/fuzz/semi/$nome" ] && semi=("$radice/tests/fuzz/semi/$nome")
    registro="$cartella/$nome.log"
    if "$cartella/$nome" -max_total_time="$secondi" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$cartella/artefatti/$nome-" -print_final_stats=1 \
        "$corpus" "${semi[@]}" >"$registro" 2>&1; then
        prove=$(sed -n 's/^stat::number_of_executed_units: *//p' "$registro")
        echo "fuzz: $nome: ${prove:-?} prove in ${secondi} s, nessun errore"
    else
        tail -n 40 "$registro" >&2
        grep -m 1 -E "proprietà violata|ERROR: |runtime error" "$registro" >&2 || true
        echo "fuzz: $nome: ERRORE (registro: $registro)" >&2
        esito=1
    fi
done <"$cartella/elenco.txt"
exit "$esito"
