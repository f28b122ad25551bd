/*
 * Gives each test a fresh platform with its own program and Windows folders, and clears the shared
 * globals on entry and exit so no test sees another's state. The free helpers read and write whole
 * files, build CRLF-ended lines, send a drag or a drop to a widget, and build a shuffle journal
 * from given bytes.
 */
#include "tests/supporto/Ambiente.h"

#include "common/Finestre.h"
#include "common/Globali.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <QtEndian>

namespace klavo::prova {

Ambiente::Ambiente() : piattaforma_(std::make_unique<PiattaformaProva>()) {
    finestre::ScaricaTutte();
    AzzeraGlobali();
    CartellaWindows = piattaforma_->CartellaWindows();
}

// Deferred deletions are flushed before the globals are cleared, so no window posted for deletion
// outlives the environment.
Ambiente::~Ambiente() {
    finestre::ScaricaTutte();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    AzzeraGlobali();
}

QString Ambiente::programma(const QString& nome) const {
    return piattaforma_->CartellaProgramma() + QLatin1Char('/') + nome;
}

QString Ambiente::windows(const QString& nome) const {
    return piattaforma_->CartellaWindows() + QLatin1Char('/') + nome;
}

QByteArray Leggi(const QString& percorso) {
    QFile file(percorso);
    // An unreadable or missing file reads as empty.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void Scrivi(const QString& percorso, const QByteArray& byte) {
    QFile file(percorso);
    // A file that cannot be opened is left as it is, with no error.
    if (file.open(QIODevice::WriteOnly))
        file.write(byte);
}

QByteArray Righe(std::initializer_list<const char*> righe) {
    QByteArray byte;
    for (const char* riga : righe)
        byte += QByteArray(riga) + "\r\n";
    return byte;
}

bool Trascina(QWidget* bersaglio, const QStringList& percorsi, bool rilascia) {
    QMimeData dati;
    QList<QUrl> indirizzi;
    for (const QString& p : percorsi)
        indirizzi.append(QUrl::fromLocalFile(p));
    dati.setUrls(indirizzi);
    const QPoint centro = bersaglio->rect().center();
    QDragEnterEvent entra(centro, Qt::CopyAction, &dati, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bersaglio, &entra);
    // Without a drop, the result is whether the drag was accepted on entering.
    if (!rilascia)
        return entra.isAccepted();
    QDropEvent rilascio(centro, Qt::CopyAction, &dati, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bersaglio, &rilascio);
    return rilascio.isAccepted();
}

QByteArray GiornaleRimescolamento(std::int16_t seme, qint64 passo, qint64 lunghezza,
                                  const QByteArray& originali) {
    QByteArray dati("KLVRIM02");
    // Header of 26 bytes: eight of tag, then the seed at 8, the step at 10 and the length at 18,
    // all little-endian.
    dati += QByteArray(18, '\0');
    qToLittleEndian(seme, dati.data() + 8);
    qToLittleEndian(passo, dati.data() + 10);
    qToLittleEndian(lunghezza, dati.data() + 18);
    QByteArray corpo;
    // The body keeps one byte every step: step 3 over 7 bytes keeps bytes 0, 3 and 6.
    for (qsizetype p = 0; p < originali.size(); p += passo)
        corpo.append(originali[p]);
    QCryptographicHash impronta(QCryptographicHash::Sha256);
    impronta.addData(dati);
    impronta.addData(corpo);
    // The SHA-256 of header and body sits between them.
    return dati + impronta.result() + corpo;
}

} // namespace klavo::prova
