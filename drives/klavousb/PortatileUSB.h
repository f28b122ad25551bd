#pragma once

// KlavoUSB, the portable edition: the command line that starts its installation package
// _KlavoUSB.exe, and what the package does with it. The package installs at the root of a disk
// a folder holding Klavo with every library and Qt plugin it needs, the launcher KlavoUSB.exe
// (a script that runs from a FAT disk mounted without execution rights too), and by the choice
// made the disk's autorun files and this user's handlers for attached disks.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace klavo::usb {

// The access token that the package expects as its first argument.
inline const QString Token = QStringLiteral("=q%w85,!!~)");
inline const QString NomePacchetto = QStringLiteral("_KlavoUSB.exe");
// Passed after the keyword when the launcher is to be a hidden file.
inline const QString OpzioneNascondi = QStringLiteral("/nascosto");
// The folder of the portable Klavo at the disk's root, and its program.
inline const QString CartellaPortatile = QStringLiteral("KlavoUSB");
inline const QString ProgrammaPortatile = QStringLiteral("klavo.exe");

enum class AvvioAutomatico { Nulla, Lista, ListaMenu };

QString ParolaChiave(AvvioAutomatico avvio);

// The package's arguments: "=q%w85,!!~)", the target as typed (one argument), the keyword, then
// "/nascosto" when asked.
QStringList Argomenti(const QString& destinazione, AvvioAutomatico avvio, bool nascondi);

// The same as one command line, as typed to start the package by hand: "<package> =q%w85,!!~)
// <target> <keyword>", the target as typed and nothing quoted (but a package path holding
// blanks, which could not be started otherwise), then "/nascosto" when asked.
QString RigaComando(const QString& pacchetto, const QString& destinazione, AvvioAutomatico avvio,
                    bool nascondi);

struct Richiesta {
    QString destinazione;
    AvvioAutomatico avvio = AvvioAutomatico::Nulla;
    bool nascondi = false;
};
// The package's arguments, as the command line above reaches it split at its blanks: the
// target's own blanks are joined back. Nothing for another token, no target or an unknown
// keyword.
std::optional<Richiesta> LeggiArgomenti(const QStringList& argomenti);

QString NomeLanciatore(bool nascosto);
// What would make the dynamic loader or Qt load code from outside the portable folder: the
// launcher and the handler start the portable Klavo without them.
inline const QStringList VariabiliCaricamento = {QStringLiteral("LD_PRELOAD"),
                                                 QStringLiteral("LD_LIBRARY_PATH"),
                                                 QStringLiteral("LD_AUDIT"),
                                                 QStringLiteral("GCONV_PATH"),
                                                 QStringLiteral("QT_PLUGIN_PATH"),
                                                 QStringLiteral("QT_QPA_PLATFORM_PLUGIN_PATH"),
                                                 QStringLiteral("QT_QPA_PLATFORMTHEME"),
                                                 QStringLiteral("QT_QPA_GENERIC_PLUGINS"),
                                                 QStringLiteral("QML_IMPORT_PATH"),
                                                 QStringLiteral("QML2_IMPORT_PATH"),
                                                 QStringLiteral("GTK_PATH"),
                                                 QStringLiteral("GTK_MODULES"),
                                                 QStringLiteral("GTK3_MODULES"),
                                                 QStringLiteral("GIO_EXTRA_MODULES"),
                                                 QStringLiteral("GIO_MODULE_DIR")};

// The launcher: the disk's Klavo with its own libraries; on a disk mounted without execution,
// a copy in this user's cache.
QByteArray Lanciatore();
// The disk's autorun files: autorun.inf (Windows' form, which desktops show as the disk's
// software) and autorun.sh (the form that GNOME offers to run), both naming the launcher.
QByteArray AutorunInf(const QString& lanciatore);
QByteArray AutorunSh(const QString& lanciatore);

// Installs the portable folder (the package's own copy, at sorgente) at the request's target,
// with the launcher, the autorun files and, for ListaMenu, this user's handlers under datiUtente
// (XDG_DATA_HOME). Files that the portable Klavo wrote into its folder (its settings) stay.
// Throws Errore with an Italian message.
void Installa(const QString& sorgente, const Richiesta& richiesta, const QString& datiUtente);

// This user's handlers, made by ListaMenu: the program that starts KlavoUSB from a disk's
// root (only a private copy that matches one of the manifests of this user's installations),
// the manifests, a .desktop file offered for the disks that GIO recognises as carrying software,
// and a KDE Solid action for the disk of that UUID. Without a UUID: the name of the action that
// earlier versions made for every volume, which installing removes.
QString FileAvvioUtente(const QString& datiUtente);
QString CartellaManifesti(const QString& datiUtente);
QString FileGestoreGio(const QString& datiUtente);
QString FileAzioneSolid(const QString& datiUtente, const QString& uuid = {});
// The handler's text (FileAvvioUtente), with the portable Klavo's own files, NomiFileUtente,
// and VariabiliCaricamento filled in.
QByteArray GestoreDischi();

// The SHA-256 of every file under the folder, one "<hex>  ./<path>" line each in path order, as
// sha256sum -c reads it.
QByteArray Manifesto(const QString& cartella);

} // namespace klavo::usb
