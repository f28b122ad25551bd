#pragma once

// The options of klavo-cli's commands, read by the GNU rules that every Linux tool follows:
// "-fe" is "-f -e"; a short option that takes a value takes the rest of its word or the next
// word ("-d10", "-d 10"); a long one "--nome=valore" or "--nome valore"; "--" ends the options;
// "-" alone is an argument; options and arguments may come in any order. Errors are Italian.

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace klavo::riga {

struct Opzione {
    QString lunga;
    QChar corta = QChar();
    // The name of its value in the help ("MB"); empty for a switch.
    QString valore = {};
};

struct Trovata {
    // The long name, whichever way it was written.
    QString nome;
    // As it was written ("-e", "--elimina"), for messages.
    QString scritta;
    QString valore;
};

struct Analisi {
    // In the order written.
    QList<Trovata> opzioni;
    QStringList argomenti;
    // Why the line cannot be read; the rest is then incomplete.
    std::optional<QString> errore;

    bool Presente(const QString& nome) const;
    // The last value given; empty when absent.
    QString Valore(const QString& nome) const;
};

Analisi Analizza(const QStringList& argomenti, const QList<Opzione>& ammesse);

} // namespace klavo::riga
