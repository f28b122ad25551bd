#!/usr/bin/env bash
# Builds the KlavoUSB package _KlavoUSB.exe in the program folder: the portable Klavo (the
# program with its files, every library it needs that is not the system's own C library,
# graphics driver, X or font stack, the Qt plugins and Qt's Italian texts) and the installer,
# packed by makeself into one self-extracting file.
#   crea_klavousb.sh BUILD_FOLDER
set -euo pipefail
build="$1"
fase="$build/klavousb"
portatile="$fase/KlavoUSB"
pacchetto="$build/_KlavoUSB.exe"
plugin_qt="$(qtpaths6 --query QT_INSTALL_PLUGINS)"
testi_qt="$(qtpaths6 --query QT_INSTALL_TRANSLATIONS)"

rm -rf "$fase"
mkdir -p "$portatile/lib" "$portatile/plugins" "$portatile/translations" "$portatile/tc"

# The program and its folder's files.
cp "$build/klavo" "$portatile/klavo.exe"
cp "$build/klavo-registro" "$portatile/"
for f in VLHLP.hlp Main.avi Prot.avi mail.url orvane.url; do
    [ -e "$build/$f" ] && cp "$build/$f" "$portatile/"
done
cp "$build"/tc/* "$portatile/tc/" 2>/dev/null || true
# The marker of a portable program folder: the options, the closing option and the access log
# stay in it, on the disk.
printf 'Klavo portatile: opzioni e registro degli accessi in questa cartella.\n' \
    > "$portatile/portatile"
cp "$build/installa-klavousb" "$fase/installa"

for cartella in platforms xcbglintegrations imageformats platforminputcontexts printsupport; do
    mkdir -p "$portatile/plugins/$cartella"
done
cp "$plugin_qt"/platforms/{libqxcb.so,libqoffscreen.so,libqminimal.so} "$portatile/plugins/platforms/"
cp "$plugin_qt"/xcbglintegrations/*.so "$portatile/plugins/xcbglintegrations/"
cp "$plugin_qt"/imageformats/*.so "$portatile/plugins/imageformats/"
cp "$plugin_qt"/platforminputcontexts/*.so "$portatile/plugins/platforminputcontexts/"
cp "$plugin_qt"/printsupport/*.so "$portatile/plugins/printsupport/"
[ -e "$testi_qt/qtbase_it.qm" ] && cp "$testi_qt/qtbase_it.qm" "$portatile/translations/"
printf '[Paths]\nPrefix=.\nLibraries=lib\nPlugins=plugins\nTranslations=translations\n' \
    > "$portatile/qt.conf"

# Every library that the programs and plugins load, but those every Linux desktop has and must
# keep its own of (C library, loader, graphics drivers, X, fonts, D-Bus, systemd).
escluse='^(linux-vdso|ld-linux|libc\.so|libm\.so|libdl\.so|libpthread|librt\.so|libresolv|libutil|libGL|libEGL|libGLX|libGLdispatch|libOpenGL|libdrm|libgbm|libX11|libxcb\.so|libXau|libXdmcp|libfontconfig|libfreetype|libexpat|libz\.so|libdbus-1|libsystemd|libudev|libcap\.so)'
elf=("$portatile/klavo.exe" "$portatile/klavo-registro" "$fase/installa")
while IFS= read -r -d '' f; do elf+=("$f"); done < <(find "$portatile/plugins" "$portatile/tc" -type f \( -name '*.so' -o -name '*.exe' \) -print0)
for f in "${elf[@]}"; do
    file -b "$f" | grep -q '^ELF' || continue
    ldd "$f" | awk '$2 == "=>" && $3 ~ /^\// { print $1, $3 }'
done | sort -u | while read -r nome percorso; do
    [[ "$nome" =~ $escluse ]] && continue
    cp -L "$percorso" "$portatile/lib/$nome"
done

# The programs without their debugging information, which is most of their size.
for f in "${elf[@]}"; do
    file -b "$f" | grep -q '^ELF' && strip --strip-unneeded "$f"
done

rm -f "$pacchetto"
makeself --nox11 --noprogress --quiet --tar-quietly --gzip --complevel 6 \
    "$fase" "$pacchetto" "KlavoUSB" ./installa > /dev/null
