#!/usr/bin/env bash
# Sets up the machine, builds Klavo and runs every test headless.
set -euo pipefail
radice="$(cd "$(dirname "$0")/.." && pwd)"
"$radice/tools/prepara.sh"
"$radice/tools/compila.sh"
cd "${KLAVO_BUILD:-$radice/build}"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)" "$@"

# The Debian package, installed, tried by two users and purged: after the suite, whose
# association tests must not see its system-wide MIME types and launcher.
"$radice/tools/prova_pacchetto.sh"

# The same suite again under AddressSanitizer and UndefinedBehaviorSanitizer, then every fuzz
# harness for a few seconds.
"$radice/tools/sanitizzatori.sh"
"$radice/tools/fuzz.sh" 5
