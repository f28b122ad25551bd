#pragma once

// The inside of the registry importer, shared by its source files: the record of what it made,
// the quoting of the files it writes, and the importer itself, whose MIME types, default
// programs and file-manager entries are written in files of their own.

#include "shell/registro/ImportaRegistro.h"

#include <QHash>

namespace klavo::registro {

inline const QString Radice = QStringLiteral("HKEY_CLASSES_ROOT");

// Names of the script, compared as the registry does, without regard to letter case.
bool Uguale(const QString& a, const QString& b);
// The key itself or one of its sub-keys.
bool Sotto(const QString& chiave, const QString& radice);

// A name fit for a file: lower case, anything but letters, digits, '#', '.', '+' and '-' as '_'.
QString NomeFile(const QString& testo);
// The words of a name joined by '-', lower case: "File Criptato" -> "file-criptato".
QString Parole(const QString& testo);
QString Xml(const QString& testo);
// A value of a .desktop (or other key file) entry.
QString ValoreDesktop(const QString& testo);
// An argument quoted for /bin/sh.
QString ArgomentoSh(const QString& testo);
// A caption without its access-key marks.
QString SenzaAcceleratori(const QString& testo);

// What the importer made, each with the key it belongs to (empty for folders and for lists it
// started).
struct Voce {
    QString chiave;
    QString tipo;
    QString valore;
};
inline const QString TipoFile = QStringLiteral("file");
inline const QString TipoCartella = QStringLiteral("cartella");
inline const QString TipoPredefinita = QStringLiteral("predefinita");
inline const QString TipoAzione = QStringLiteral("azione");
inline const QString TipoCreato = QStringLiteral("creato");

// The record of what the importer made; an empty one is removed.
QList<Voce> LeggiElenco(const QString& file);
void ScriviElenco(const QString& file, const QList<Voce>& voci);

// A file's text, empty when it does not exist.
QString LeggiTesto(const QString& file);

// What the system's data folders (those of XDG_DATA_DIRS) give every user: the globs of a MIME
// type their packages declare, and whether one of their launchers opens the type with the
// program, found by its path or through PATH as the desktop would start it.
QStringList GlobDelSistema(const QStringList& cartelle, const QString& tipo);
bool ApertoDalSistema(const QStringList& cartelle, const QString& tipo, const QString& programma);

// Carries out a script's keys for this user, keeping the record of what it made.
class Importatore {
public:
    Importatore(const QList<Chiave>& chiavi, const Cartelle& cartelle);
    void Esegui();
    // Everything the importer ever made for this user goes (see registro::RimuoviTutto).
    QStringList RimuoviTutto();

private:
    // The key whose meaning a key of the script is part of: an extension, a verb of every file,
    // or a class.
    static QString Proprietario(const QString& chiave);
    QString Valore(const QString& chiave) const { return valori_.value(chiave.toLower()); }
    bool HaValore(const QString& chiave) const { return valori_.contains(chiave.toLower()); }
    void Crea(const QString& proprietario);
    void CreaEstensione(const QString& chiave, const QString& estensione);
    // The class is the system's: its type, and a launcher that opens it with the class's program.
    bool DelSistema(const QString& classe) const;
    static QString NomeIcona(const QString& classe);
    void CreaClasse(const QString& chiave, const QString& classe);
    // "path,index": a picture file as it is, a program as Klavo's own icon.
    void ScriviIcona(const QString& chiave, const QString& classe, const QString& valore);
    void CreaVerbo(const QString& chiave, const QString& verbo);
    // Writes a file of the key, recording it and the folders made for it.
    void Scrivi(const QString& chiave, const QString& percorso, const QByteArray& byte,
                bool eseguibile = false);
    void CreaCartella(const QString& cartella);
    QString FileMimeapps() const { return c_.configurazione + QStringLiteral("/mimeapps.list"); }
    QString FileThunar() const { return c_.configurazione + QStringLiteral("/Thunar/uca.xml"); }
    // A list of the user's that the importer writes into: when it made the file, it records so.
    void Inizia(const QString& file, const QString& iniziale);
    void Predefinita(const QString& chiave, const QString& riga);
    bool TogliPredefinita(const QString& riga);
    QString ThunarIniziale() const;
    void AzioneThunar(const QString& chiave, const QString& id, const QString& titolo,
                      const QString& comando);
    bool TogliAzioneThunar(const QString& id);
    // A file of the importer's removed, and said so.
    void Togli(const QString& file);
    // What carries the importer's marks though its record is gone.
    void TogliTracce();
    // Removes what was made for the key and its sub-keys.
    void Rimuovi(const QString& chiave);
    bool Usato(const QString& tipo) const;
    // Lists and folders the importer started and no longer needs go, with the files that the
    // databases generated in them.
    void Riordina();

    const QList<Chiave>& chiavi_;
    const Cartelle& c_;
    QList<Voce> voci_;
    QHash<QString, QString> valori_;
    // What was removed, for the user.
    QStringList rimossi_;
};

} // namespace klavo::registro
