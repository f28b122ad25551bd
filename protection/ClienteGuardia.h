#pragma once

// The user's side of the protection service's local socket (see Protocollo.h).

#include "platform/Descrittore.h"

#include <QList>
#include <QString>

#include <optional>

namespace klavo::guardia {

QString PresaServizio();

// The service's whole answer to one request; nothing when no service answers at presa within
// the seconds given.
std::optional<QByteArray> Chiedi(const QString& presa, const QByteArray& richiesta,
                                 int secondi = 20);

// Whether a service listens at presa (it may still be too busy to answer).
bool InAscolto(const QString& presa);

// A socket connected to presa (non-blocking when asked); not valid when it cannot be.
Descrittore Collega(const QString& presa, bool nonBloccante = false);

struct StatoFile {
    QString percorso;
    // "protetto", or why the path is not protected.
    QString stato;
};
std::optional<QList<StatoFile>> Stato(const QString& presa, int secondi = 20);
// The answer to "stato": one file a line, then "fine"; nothing for an answer cut short.
std::optional<QList<StatoFile>> LeggiStato(const QByteArray& risposta);

// Asks the service to watch the data folder and read its list now: empty text when done, the
// service's Italian refusal otherwise; nothing when no service answers.
std::optional<QString> Ricarica(const QString& presa, const QString& cartellaDati);

} // namespace klavo::guardia
