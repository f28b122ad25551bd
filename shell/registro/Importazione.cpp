#include "shell/registro/Importazione.h"

#include "common/Errore.h"
#include "common/File.h"
#include "common/Messaggi.h"

#include <algorithm>

namespace klavo::registro {

namespace {
const QString Titolo = QStringLiteral("Klavo - Associazioni dei file");
}

int Importazione(const QString& file, const Cartelle& cartelle) {
    QList<Chiave> chiavi;
    try {
        // Read before asking: the dialog that wrote the script deletes it when it closes.
        chiavi = LeggiScript(LeggiFile(file), file);
    } catch (const Errore& e) {
        Msg(e.messaggio(), Icona::Errore, Pulsanti::OK, Titolo);
        return 1;
    }
    // What the script does, so that one that is not Klavo's can be told.
    QString domanda = QStringLiteral("Applicare le informazioni contenute in \"%1\" alle "
                                     "associazioni dei file e ai menu dei file manager di questo "
                                     "utente?")
                          .arg(file);
    const QStringList riepilogo = Riepilogo(chiavi);
    if (!riepilogo.isEmpty())
        domanda += QStringLiteral("\r\n\r\n- ") + riepilogo.join(QStringLiteral("\r\n- "));
    // A command called out: a warning, and who would have written it.
    const bool pericoloso = std::any_of(riepilogo.begin(), riepilogo.end(), [](const QString& r) {
        return r.contains(QLatin1String("ATTENZIONE:"));
    });
    if (pericoloso)
        domanda += QStringLiteral("\r\n\r\nKlavo non scrive mai comandi simili: se questo file "
                                  "non è stato creato da Klavo, rispondere No.");
    if (Msg(domanda, pericoloso ? Icona::Esclamazione : Icona::Domanda, Pulsanti::SiNo, Titolo) !=
        Risposta::Si)
        return 0;
    try {
        Importa(chiavi, cartelle);
        AggiornaBanche(cartelle);
    } catch (const Errore& e) {
        Msg(e.messaggio(), Icona::Errore, Pulsanti::OK, Titolo);
        return 1;
    }
    Msg(QStringLiteral("Le informazioni contenute in \"%1\" sono state applicate.").arg(file),
        Icona::Informazione, Pulsanti::OK, Titolo);
    return 0;
}

} // namespace klavo::registro
