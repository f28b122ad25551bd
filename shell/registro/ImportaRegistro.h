#pragma once

// Klavo's registry importer, which takes the registry editor's place on a freedesktop desktop.
// It reads a REGEDIT4 script and carries out, for this user, what its keys of the classes root
// mean:
// - "\.ext" naming a class: a MIME type of shared-mime-info with the glob "*.ext", named after
//   the class (application/x-klavo-<class>), the class's name as its comment;
// - the class's DefaultIcon: the type's icon; its shell\open\command: a .desktop file whose Exec
//   is that command ("%1" becomes "%f"), made the type's default in mimeapps.list;
// - "*\Shell\<verb>" with its Command: an entry of every file's context menu in Dolphin (service
//   menu), Nautilus and Caja (scripts), Nemo (action), Thunar (custom action, merged into the
//   user's own list) and PCManFM (file-manager action).
// "[-KEY]" removes what the importer made for that key and its sub-keys, and only that: every
// file, entry and folder it makes is recorded, with the key it belongs to, in a list of its own.
// A class that the system's own data folders already give, with a launcher that runs the same
// program (Klavo installed by its package), is left to them: only what they lack is written.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace klavo::registro {

// One "[KEY]" (or "[-KEY]") of a script, with its default value "@" when given. Keys of
// HKEY_LOCAL_MACHINE\SOFTWARE\Classes and HKEY_CURRENT_USER\Software\Classes are read as the
// classes root, which is what they make up; other roots are kept as they are and mean nothing
// here.
struct Chiave {
    bool elimina = false;
    QString nome;
    bool haPredefinito = false;
    QString predefinito;
};

// Throws Errore, naming the file, when the bytes are not a registry script.
QList<Chiave> LeggiScript(const QByteArray& byte, const QString& file);

// Where the desktop's per-user files live.
struct Cartelle {
    // XDG_DATA_HOME and XDG_CONFIG_HOME.
    QString dati;
    QString configurazione;
    // XDG_CONFIG_DIRS: Thunar's own list of actions, which a new user list starts from.
    QStringList configurazioniSistema;
    // XDG_DATA_DIRS: the MIME types and launchers installed for every user (the package's). A
    // class whose type and launcher, opening it with the same program, are already there is not
    // written again for the user; empty, everything is written.
    QStringList datiSistema;
    // The importer's record of what it made.
    QString elenco;

    // This user's folders; the record lies in Klavo's data folder.
    static Cartelle Utente();
};

// What carrying out the keys would do, one line each, for the user to judge a script: the file
// types with the command that opens them, the entries of every file's menu with their command,
// the removals. A command's warnings (Avvertenze) follow it on lines of their own.
QStringList Riepilogo(const QList<Chiave>& chiavi);

// What a command would do with the user's files that Klavo's own never does, for the question
// to call out: it uses the network (curl, wget, nc, /dev/tcp, ...), or it runs code written in
// the command itself (sh -c, python3 -c, perl -e, ...). One Italian sentence for each; none for
// a command that does neither.
QStringList Avvertenze(const QString& comando);

// Carries out the keys in their order. Throws Errore when a file cannot be written.
void Importa(const QList<Chiave>& chiavi, const Cartelle& cartelle);

// Removes every file and entry the importer made for this user, those of its record and those
// that carry its marks when the record is gone: the MIME packages and icons of Klavo's types, the
// .desktop files, Klavo's lines of mimeapps.list, the entries of the file managers' menus
// (Thunar's among the user's own), then the record itself. What it removed, one line each; nothing
// when there was nothing (run again, it removes nothing). Throws Errore when a file cannot be
// written.
QStringList RimuoviTutto(const Cartelle& cartelle);

// Refreshes the MIME and desktop databases of the user's folders (update-mime-database,
// update-desktop-database), where they exist. Throws Errore naming each tool that is missing or
// failed.
void AggiornaBanche(const Cartelle& cartelle);

// The command of a registry value as the Exec of a .desktop file (desktop-entry quoting), with
// "%1" turned into the given field code.
QString ComandoExec(const QString& comando, const QString& codice);
// The MIME type of a class of the script.
QString TipoMime(const QString& classe);

} // namespace klavo::registro
