// Command lines split by the Windows rules: the line given to the program at start and the
// command lines of shortcuts and settings that it starts.

#include "platform/RigaComando.h"
#include "tests/fuzz/supporto/Fuzz.h"

#include <algorithm>

using namespace klavo;

namespace {

bool Spazio(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// An argument written so that the Windows rules give it back: bare when it holds no blank and
// no quote, otherwise quoted, with the backslashes before a quote (or before the closing
// quote) doubled and every quote escaped.
QString Argomento(const QString& parte) {
    if (!parte.isEmpty() && std::none_of(parte.begin(), parte.end(), [](QChar c) {
            return Spazio(c) || c == QLatin1Char('"');
        }))
        return parte;
    QString scritto(1, QLatin1Char('"'));
    for (qsizetype i = 0;; ++i) {
        qsizetype barre = 0;
        for (; i < parte.size() && parte[i] == QLatin1Char('\\'); ++i)
            ++barre;
        if (i == parte.size()) {
            scritto += QString(2 * barre, QLatin1Char('\\'));
            break;
        }
        if (parte[i] == QLatin1Char('"'))
            scritto += QString(2 * barre + 1, QLatin1Char('\\'));
        else
            scritto += QString(barre, QLatin1Char('\\'));
        scritto += parte[i];
    }
    return scritto + QLatin1Char('"');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t dimensione) {
    const QByteArrayView byte = fuzz::Ingresso(dati, dimensione);

    // Any line: nothing only from blanks, and a program name without quotes.
    const QString riga = QString::fromLatin1(byte);
    const QStringList parti = DividiRigaComando(riga);
    KLAVO_VERIFICA(parti.isEmpty() == std::all_of(riga.begin(), riga.end(), Spazio));
    if (!parti.isEmpty())
        KLAVO_VERIFICA(!parti.front().contains(QLatin1Char('"')));

    // Parts separated by NUL in the input, written out as a program would for another: split
    // back exactly. The program name holds no quote and is quoted whole, trailing backslashes
    // and all.
    QStringList attese = QString::fromLatin1(byte).split(QChar(u'\0'));
    attese.front().remove(QLatin1Char('"'));
    QString scritta = QLatin1Char('"') + attese.front() + QLatin1Char('"');
    for (qsizetype i = 1; i < attese.size(); ++i)
        scritta += QLatin1Char(' ') + Argomento(attese[i]);
    KLAVO_VERIFICA(DividiRigaComando(scritta) == attese);
    return 0;
}
