#pragma once

// The program-wide variables shared by every part of Klavo, and the paths of its own files.

#include <QString>
#include <QStringList>

namespace klavo {

inline const QString TitoloProgramma = QStringLiteral("Klavo");
// The program's home page, written into saved password lists and linked by the about box.
inline const QString IndirizzoSitoWeb = QStringLiteral("https://www.orvane.it/klavo");

// Options of Setting.dat; false and empty until LeggiOpzioni sets them.
inline bool EliminaFileOrigine = false;
inline bool ChiediPasswordAvvio = false;
inline bool SalvaOpzioniUscita = false;
// "Veloce" selects the fast cipher, "Forte" the authenticated one, any other text the secure
// one.
inline QString AlgoritmoCodifica;

// The folder of the files kept "in the Windows directory", set once at start-up.
inline QString CartellaWindows;

// A command-line request is being served, and its file.
inline bool DaRigaComando = false;
inline QString FileRigaComando;

// Length of the data area of the file being encrypted or decrypted. 64-bit so that files of
// 2 GiB or more are measured correctly.
inline qint64 LunghezzaDati = 0;

// Access to the archive granted for the current opening of the archive window.
inline bool AccessoArchivio = false;

// Back to the values of a program that has just started (used by the tests).
void AzzeraGlobali();

// Full path of a file of the program folder and of the Windows directory.
QString FileProgramma(const QString& nome);
QString FileWindows(const QString& nome);

// The program's own files that belong to its user: the options, the closing option for
// containers and the access log.
inline const QStringList NomiFileUtente = {QStringLiteral("Setting.dat"), QStringLiteral("drv.dll"),
                                           QStringLiteral("alarm.jpg")};
// Full path of one of them: in the program folder of a portable Klavo, else in the user's data
// folder (the Windows directory's), since an installed program folder is shared by every user and
// not theirs to write.
QString FileUtente(const QString& nome);
// Once, at start-up, an installed Klavo takes over the files of NomiFileUtente that this user
// left in a writable program folder (an older Klavo kept them there): each one the user owns and
// does not yet have in the data folder moves there. CartellaWindows must be set.
void PrendiFileUtente();

} // namespace klavo
