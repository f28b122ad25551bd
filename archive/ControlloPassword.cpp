/*
 * Finds weak, reused and name-containing passwords across all records. A first pass groups record
 * positions by an unkeyed BLAKE2b fingerprint of each non-empty password. The second pass scores
 * each password against the words of its User ID and URL, and reads the size of its group for
 * reuse. TestoSegnalazione turns one finding into a sentence for display.
 */
#include "archive/ControlloPassword.h"

#include "common/Robustezza.h"

#include <QHash>

#include <sodium.h>

namespace klavo::archivio {

namespace {

inline constexpr int PunteggioSufficiente = 3;
// Shorter parts of a name are found inside too many passwords by chance.
inline constexpr qsizetype ParteMinima = 4;

// A fingerprint of a password to find it again in other records without keeping a copy of it.
QByteArray Impronta(const QString& password) {
    // The UTF-8 copy is wiped once hashed, so only the fingerprint outlives the call.
    const QByteArray utf8 = password.toUtf8();
    QByteArray impronta(crypto_generichash_BYTES, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char*>(impronta.data()),
                       static_cast<std::size_t>(impronta.size()),
                       reinterpret_cast<const unsigned char*>(utf8.constData()),
                       static_cast<unsigned long long>(utf8.size()), nullptr, 0);
    sodium_memzero(const_cast<char*>(utf8.constData()), static_cast<std::size_t>(utf8.size()));
    return impronta;
}

bool ContieneUna(const QString& password, const QStringList& parti) {
    // A part of 3 characters is skipped; one of 4 or more is looked for, ignoring case.
    for (const QString& parte : parti)
        if (parte.size() >= ParteMinima && password.contains(parte, Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

QList<Segnalazione> ControllaPassword(const QList<Registrazione>& registrazioni) {
    QHash<QByteArray, QList<qsizetype>> uguali;
    // Empty passwords are left out of the groups and of every check, so records without a password
    // are never called reused.
    for (qsizetype i = 0; i < registrazioni.size(); ++i)
        if (!registrazioni[i][CampoPassword].isEmpty())
            uguali[Impronta(registrazioni[i][CampoPassword])].append(i);

    QList<Segnalazione> trovate;
    for (qsizetype i = 0; i < registrazioni.size(); ++i) {
        const QString& password = registrazioni[i][CampoPassword];
        if (password.isEmpty())
            continue;
        const QString& utente = registrazioni[i][CampoUserID];
        const QStringList partiUtente = robustezza::ParoleDi(utente);
        const QStringList partiSito = robustezza::ParoleDi(registrazioni[i][CampoURL]);

        const robustezza::Valutazione v = robustezza::Valuta(password, partiUtente + partiSito);
        if (v.punteggio < PunteggioSufficiente)
            trovate.append({i, Difetto::Debole, v.Ragione()});
        // The group size includes this record: three records sharing one password each get Riusata
        // with detail 2.
        const qsizetype altre = uguali.value(Impronta(password)).size() - 1;
        if (altre > 0)
            trovate.append({i, Difetto::Riusata, QString::number(altre)});
        // Equal wins over contains: a password equal to the trimmed User ID, ignoring case, is not
        // also reported as containing it.
        if (!utente.trimmed().isEmpty() &&
            password.compare(utente.trimmed(), Qt::CaseInsensitive) == 0)
            trovate.append({i, Difetto::UgualeUtente, {}});
        else if (ContieneUna(password, partiUtente))
            trovate.append({i, Difetto::ContieneUtente, {}});
        if (ContieneUna(password, partiSito))
            trovate.append({i, Difetto::ContieneSito, {}});
    }
    return trovate;
}

QString TestoSegnalazione(const Segnalazione& s, const Registrazione& registrazione) {
    QStringList nome;
    for (const int campo : {CampoURL, CampoUserID})
        if (!registrazione[campo].trimmed().isEmpty())
            nome.append(registrazione[campo].trimmed());
    // Positions are shown from 1. The name joins the trimmed URL and User ID, whichever are
    // non-empty, in that order.
    QString testo = QStringLiteral("Registrazione %1").arg(s.posizione + 1);
    if (!nome.isEmpty())
        testo += QStringLiteral(" (%1)").arg(nome.join(QStringLiteral(", ")));
    testo += QStringLiteral(": ");
    switch (s.difetto) {
    case Difetto::Debole:
        return testo + (s.dettaglio.isEmpty()
                            ? QStringLiteral("password debole")
                            : QStringLiteral("password debole (%1)").arg(s.dettaglio));
    case Difetto::Riusata:
        // A detail of 1 picks the singular sentence; any other count is written into the plural
        // one.
        return testo + (s.dettaglio == QLatin1String("1")
                            ? QStringLiteral("password usata anche in un'altra registrazione")
                            : QStringLiteral("password usata anche in altre %1 registrazioni")
                                  .arg(s.dettaglio));
    case Difetto::UgualeUtente:
        return testo + QStringLiteral("password uguale allo User ID");
    case Difetto::ContieneUtente:
        return testo + QStringLiteral("la password contiene lo User ID");
    case Difetto::ContieneSito:
        return testo + QStringLiteral("la password contiene il nome del sito");
    }
    // Reached only for a value outside the enum's five.
    return testo;
}

} // namespace klavo::archivio
