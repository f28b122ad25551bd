/*
 * Splits the assembled help HTML into topics at each line opening with an h1 title. Each topic
 * keeps its raw HTML for display and a tag-free, entity-decoded text for searching. ApriGuida
 * reads the file as UTF-8 and hands it to LeggiArgomenti, which finds titles with TitoloDi and
 * strips markup with TestoDi. Piega folds case and accents so Corrisponde matches words regardless
 * of either.
 */
#include "platform/Guida.h"

#include <QFile>
#include <QHash>

namespace klavo::guida {

namespace {

const QString FineTitolo = QStringLiteral("</h1>");

struct Titolo {
    QString pagina;
    QString html;
};

// The title of a line that opens a topic, <h1>Title</h1> or <h1 id="page">Title</h1>; nothing
// for any other line.
std::optional<Titolo> TitoloDi(const QString& riga) {
    static const QString semplice = QStringLiteral("<h1>");
    static const QString conId = QStringLiteral("<h1 id=\"");
    // For the line <h1 id="cifratura">Cifratura</h1>, pagina becomes cifratura and the title
    // starts just after the closing quote and bracket.
    qsizetype inizio = 0;
    QString pagina;
    if (riga.startsWith(semplice)) {
        inizio = semplice.size();
    } else if (riga.startsWith(conId)) {
        const qsizetype chiusa = riga.indexOf(QStringLiteral("\">"), conId.size());
        if (chiusa < 0)
            return std::nullopt;
        pagina = riga.mid(conId.size(), chiusa - conId.size());
        // The 2 skips the quote and bracket that end the id.
        inizio = chiusa + 2;
    } else {
        return std::nullopt;
    }
    // A title must close on its own line; otherwise the line is not a title at all.
    const qsizetype fine = riga.indexOf(FineTitolo, inizio);
    if (fine < 0)
        return std::nullopt;
    // The title's HTML may still hold markup, which TestoDi strips for the list.
    return Titolo{pagina, riga.mid(inizio, fine - inizio)};
}

// The named entities a page may use: those of markup and of Italian text.
const QHash<QString, QString>& Entita() {
    // Static, so the table is built once and every later call returns the same instance.
    static const QHash<QString, QString> entita = {
        {QStringLiteral("amp"), QStringLiteral("&")},
        {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},
        {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},
        {QStringLiteral("nbsp"), QStringLiteral(" ")},
        {QStringLiteral("laquo"), QStringLiteral("«")},
        {QStringLiteral("raquo"), QStringLiteral("»")},
        {QStringLiteral("agrave"), QStringLiteral("à")},
        {QStringLiteral("egrave"), QStringLiteral("è")},
        {QStringLiteral("eacute"), QStringLiteral("é")},
        {QStringLiteral("igrave"), QStringLiteral("ì")},
        {QStringLiteral("ograve"), QStringLiteral("ò")},
        {QStringLiteral("ugrave"), QStringLiteral("ù")},
        {QStringLiteral("Egrave"), QStringLiteral("È")},
        {QStringLiteral("hellip"), QStringLiteral("…")},
    };
    return entita;
}

// The text of HTML: tags dropped, entities decoded.
QString TestoDi(const QString& html) {
    QString testo;
    testo.reserve(html.size());
    bool inTag = false;
    for (qsizetype i = 0; i < html.size(); ++i) {
        const QChar c = html[i];
        if (inTag) {
            if (c == QLatin1Char('>')) {
                inTag = false;
                // Each tag becomes a space, so words separated only by a tag stay apart: a<br>b
                // gives a b. simplified() later collapses the extra spaces.
                testo += QLatin1Char(' ');
            }
            continue;
        }
        if (c == QLatin1Char('<')) {
            inTag = true;
            continue;
        }
        if (c == QLatin1Char('&')) {
            // Only a semicolon within ten characters of the ampersand ends an entity; a lone
            // ampersand in text stays as it is.
            const qsizetype fine = html.indexOf(QLatin1Char(';'), i);
            if (fine > i && fine - i <= 10) {
                const QString nome = html.mid(i + 1, fine - i - 1);
                QString sostituto = Entita().value(nome);
                if (sostituto.isEmpty() && nome.startsWith(QLatin1Char('#'))) {
                    bool ok = false;
                    // A name starting #x is read as hexadecimal, any other # name as decimal.
                    const uint codice = nome.startsWith(QLatin1String("#x"))
                                            ? nome.mid(2).toUInt(&ok, 16)
                                            : nome.mid(1).toUInt(&ok, 10);
                    // Zero and values beyond the last Unicode code point are refused, leaving the
                    // text literal.
                    if (ok && codice > 0 && codice <= 0x10FFFF) {
                        const char32_t punto = codice;
                        sostituto = QString::fromUcs4(&punto, 1);
                    }
                }
                // An unknown entity is not consumed: the ampersand is copied and scanning resumes
                // at the next character.
                if (!sostituto.isEmpty()) {
                    testo += sostituto;
                    i = fine;
                    continue;
                }
            }
        }
        testo += c;
    }
    return testo.simplified();
}

} // namespace

// These names must equal the ids the assembly gives the pages, since Apri selects a topic by
// comparing them.
QString NomePagina(Pagina pagina) {
    switch (pagina) {
    case Pagina::Principale:
        return QStringLiteral("principale");
    case Pagina::Cifratura:
        return QStringLiteral("cifratura");
    case Pagina::Generatore:
        return QStringLiteral("generatore");
    case Pagina::Archivio:
        return QStringLiteral("archivio");
    case Pagina::PasswordArchivio:
        return QStringLiteral("passwordarchivio");
    case Pagina::Estensioni:
        return QStringLiteral("estensioni");
    case Pagina::Accessi:
        return QStringLiteral("accessi");
    case Pagina::Opzioni:
        return QStringLiteral("opzioni");
    case Pagina::KlavoUSB:
        return QStringLiteral("klavousb");
    }
    // Reached only for a value outside the enumerators; that value gets an empty name.
    return {};
}

QList<Argomento> LeggiArgomenti(const QString& html) {
    QList<Argomento> argomenti;
    QStringList pagina;
    Titolo titolo;
    // Turns the lines gathered since the last title into a topic; with nothing gathered, such as
    // before the first title, it adds nothing.
    const auto chiudi = [&] {
        if (pagina.isEmpty())
            return;
        Argomento a;
        a.pagina = titolo.pagina;
        a.titolo = TestoDi(titolo.html);
        a.html = pagina.join(QLatin1Char('\n'));
        // The text leaves out the title line: Corrisponde searches the title separately.
        a.testo = TestoDi(pagina.mid(1).join(QLatin1Char('\n')));
        argomenti.append(a);
        pagina.clear();
    };
    const QStringList righe = html.split(QLatin1Char('\n'));
    // Lines before the first title are dropped, because pagina is still empty there.
    for (QString riga : righe) {
        // Tolerates CRLF line ends as well as LF.
        if (riga.endsWith(QLatin1Char('\r')))
            riga.chop(1);
        // Lines after </body> never join the last topic.
        if (riga.trimmed() == QLatin1String("</body>"))
            break;
        if (std::optional<Titolo> t = TitoloDi(riga)) {
            chiudi();
            titolo = std::move(*t);
            pagina.append(riga);
        } else if (!pagina.isEmpty()) {
            pagina.append(riga);
        }
    }
    chiudi();
    return argomenti;
}

std::optional<QList<Argomento>> ApriGuida(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray dati = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return std::nullopt;
    QList<Argomento> argomenti = LeggiArgomenti(QString::fromUtf8(dati));
    // A readable file with no topic is treated like an unreadable one.
    if (argomenti.isEmpty())
        return std::nullopt;
    return argomenti;
}

QString Piega(const QString& testo) {
    // NFD splits an accented letter into its base and a combining mark. Dropping the marks and
    // folding case turns È into e.
    const QString scomposto = testo.normalized(QString::NormalizationForm_D);
    QString piegato;
    piegato.reserve(scomposto.size());
    for (const QChar c : scomposto) {
        if (c.category() != QChar::Mark_NonSpacing)
            piegato += c.toCaseFolded();
    }
    return piegato;
}

bool Corrisponde(const Argomento& argomento, const QString& ricerca) {
    const QStringList parole = Piega(ricerca).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parole.isEmpty())
        return true;
    // The space keeps a word from matching across the end of the title and the start of the text.
    const QString dove = Piega(argomento.titolo) + QLatin1Char(' ') + Piega(argomento.testo);
    for (const QString& parola : parole) {
        // A substring test, so a partial word such as cif matches cifratura.
        if (!dove.contains(parola))
            return false;
    }
    return true;
}

} // namespace klavo::guida
