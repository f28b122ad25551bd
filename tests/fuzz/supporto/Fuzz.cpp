/*
 * Gives each fuzz harness process one temporary folder, made on the first call to Cartella or
 * Scrivi, and a failure path that prints the broken property with its file and line to stderr and
 * then aborts.
 */
#include "tests/fuzz/supporto/Fuzz.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace klavo::fuzz {

namespace {

QTemporaryDir& Temporanea() {
    // A static built once, on first use; its destructor removes the folder with its contents at
    // normal exit, which abort skips.
    static QTemporaryDir cartella(QDir::tempPath() + QStringLiteral("/klavo-fuzz-XXXXXX"));
    if (!cartella.isValid())
        Fallisci("cartella temporanea creata", __FILE__, __LINE__);
    return cartella;
}

} // namespace

void Fallisci(const char* proprieta, const char* file, int riga) {
    std::fprintf(stderr, "%s:%d: proprietà violata: %s\n", file, riga, proprieta);
    std::abort();
}

QString Cartella() {
    return Temporanea().path();
}

QString Scrivi(const QString& nome, QByteArrayView byte) {
    const QString percorso = QDir(Cartella()).filePath(nome);
    QFile file(percorso);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(byte.data(), byte.size()) != byte.size())
        Fallisci("file di prova scritto", __FILE__, __LINE__);
    return percorso;
}

} // namespace klavo::fuzz
