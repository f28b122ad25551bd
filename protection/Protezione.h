#pragma once

// De Raduvadori as Klavo sees it: the list of protected files mpvl.dll in the user's data folder
// (its existence means protection is on), and the engine's programs that activation copies there.

#include <QString>
#include <QStringList>

namespace klavo::protezione {

inline const QString NomeLista = QStringLiteral("mpvl.dll");
// In the program folder.
inline const QString Libreria = QStringLiteral("Library.dll");
inline const QString ProgrammaLibreria = QStringLiteral("Scan.exe");
// Their copies in the data folder: the starter that asks the service to reload (installing it
// first when missing), and the viewer of the state of protection.
inline const QString Avviatore = QStringLiteral("SysScan.exe");
inline const QString Visore = QStringLiteral("Systemscan.exe");
// The service, in the program folder, that the starter installs.
inline const QString Servizio = QStringLiteral("klavo-guardia");

QString FileLista();
bool Attiva();
// Failures throw Errore with an Italian message, and so does a list with a line that is not a
// full path (a file damaged or not written by Klavo).
QStringList LeggiLista();
void ScriviLista(const QStringList& percorsi);
// Deletes the list, read-only or not; false when it was there and could not be deleted.
bool EliminaLista();

// Copies a program over the file a, executable by its owner; the file a is replaced whole or
// left as it was. The errno of a failure (0 when done) and its Italian message.
struct EsitoCopia {
    int codice = 0;
    QString messaggio;
};
EsitoCopia CopiaProgramma(const QString& da, const QString& a);

} // namespace klavo::protezione
