/*
 * Maps format names to values and back, gives the PBKDF2 iteration count of a format and a PIM,
 * and checks PIMs. LeggiPim parses typed text and leaves the rule that ties the PIM to the format
 * to ProblemaPim.
 */
#include "drives/Formati.h"

#include "common/Errore.h"

namespace klavo::volume {

std::optional<Formato> FormatoDi(const QString& nome) {
    // A case-insensitive match: "veracrypt" gives Formato::VeraCrypt, and "LUKS" gives none.
    for (const Formato f : {Formato::VeraCrypt, Formato::TrueCrypt})
        if (nome.compare(NomeDi(f), Qt::CaseInsensitive) == 0)
            return f;
    return std::nullopt;
}

QString NomeDi(Formato formato) {
    return formato == Formato::VeraCrypt ? QStringLiteral("VeraCrypt")
                                         : QStringLiteral("TrueCrypt");
}

quint32 Iterazioni(Formato formato, quint32 pim) {
    if (formato == Formato::TrueCrypt)
        return IterazioniTrueCrypt;
    // PIM 485 gives 15,000 + 485,000 = 500,000, the same as no PIM. PimMassimo gives
    // 2,147,483,000, still below 2^31.
    return pim == 0 ? IterazioniVeraCrypt : 15000 + pim * 1000;
}

QString ProblemaPim(Formato formato, quint64 pim) {
    if (pim == 0)
        return {};
    if (formato == Formato::TrueCrypt)
        return QStringLiteral("Il PIM si usa solo con il formato VeraCrypt: TrueCrypt non lo "
                              "conosce.");
    // The PIM arrives as 64 bits, so an over-long number is judged before it is narrowed.
    if (pim > PimMassimo)
        return QStringLiteral("PIM non valido: al massimo %1.").arg(PimMassimo);
    return {};
}

bool NomeRifiutato(const QString& nome) {
    return nome == QLatin1String("Blowfish") || nome == QLatin1String("CAST5") ||
           nome == QLatin1String("Triple DES");
}

quint32 LeggiPim(const QString& testo, Formato formato) {
    if (testo.isEmpty())
        return 0;
    // At most 10 digits, so toULongLong cannot overflow. "0", "-5" and "12345678901" are refused,
    // while "00012" gives 12.
    bool ok = testo.size() <= 10;
    for (const QChar c : testo)
        ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    const qulonglong pim = ok ? testo.toULongLong() : 0;
    if (!ok || pim == 0)
        throw Errore(QStringLiteral("PIM non valido: indicare un numero intero da 1 a %1, oppure "
                                    "nessuno.")
                         .arg(PimMassimo));
    if (const QString problema = ProblemaPim(formato, pim); !problema.isEmpty())
        throw Errore(problema);
    // A value that reaches here is at most PimMassimo, because a nonzero TrueCrypt PIM or a larger
    // one has already thrown, so it fits 32 bits.
    return quint32(pim);
}

} // namespace klavo::volume
