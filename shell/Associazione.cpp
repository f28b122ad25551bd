/*
 * Builds two registry scripts in REGEDIT4 form. One ties the ### and .kevd extensions to the given
 * executable and icon and adds an encrypt command for every file. The other deletes those same
 * keys. Paths are escaped by ValoreScript before they go inside quotes, and the lines are joined
 * by testo::UnisciRighe.
 */
#include "shell/Associazione.h"

#include "common/TestoFile.h"

#include <QStringList>

namespace klavo::associazione {

namespace {

// A line of one carriage return: its bytes are CR CR LF once the line ends.
const QString RigaCR = QStringLiteral("\r");

} // namespace

// Backslashes and double quotes get a leading backslash, so that the value can stand inside a
// quoted registry string: C:\Prog\k.exe becomes C:\\Prog\\k.exe. Reserving twice the size covers
// the case where every character is escaped.
QString ValoreScript(const QString& testo) {
    QString valore;
    valore.reserve(testo.size() * 2);
    for (const QChar c : testo) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            valore += QLatin1Char('\\');
        valore += c;
    }
    return valore;
}

// The executable path appears in the icon value followed by ",0" and in three commands. In each
// command it is wrapped in escaped quotes and followed by /d, /c or /o and %1. The icon path
// stands alone in its value.
QByteArray ScriptAssociazione(const QString& exe, const QString& icona) {
    const QString e = ValoreScript(exe);
    const QString i = ValoreScript(icona);
    const QStringList righe = {
        QStringLiteral("REGEDIT4"),
        RigaCR,
        QStringLiteral("[HKEY_CLASSES_ROOT\\.###]"),
        QStringLiteral("@=\"File Criptato\""),
        RigaCR,
        QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\.###]"),
        QStringLiteral("@=\"File Criptato\""),
        RigaCR,
        QStringLiteral("[HKEY_CLASSES_ROOT\\File Criptato]"),
        QStringLiteral("@=\"FILE ###\""),
        QStringLiteral("[HKEY_CLASSES_ROOT\\File Criptato\\DefaultIcon]"),
        QStringLiteral("@=\"") + e + QStringLiteral(",0\""),
        RigaCR,
        QStringLiteral("[HKEY_CLASSES_ROOT\\File Criptato\\shell\\open]"),
        QStringLiteral("@=\"\""),
        RigaCR,
        QStringLiteral("[HKEY_CLASSES_ROOT\\File Criptato\\shell\\open\\command]"),
        QStringLiteral("@=\"\\\"") + e + QStringLiteral("\\\" /d %1\""),
        QStringLiteral("[HKEY_CLASSES_ROOT\\*\\Shell\\File###]"),
        QStringLiteral("@=\"Cripta con Klavo\""),
        QStringLiteral("[HKEY_CLASSES_ROOT\\*\\Shell\\File###\\Command]"),
        QStringLiteral("@=\"\\\"") + e + QStringLiteral("\\\" /c %1\""),
        QStringLiteral("[HKEY_CLASSES_ROOT\\.kevd]"),
        QStringLiteral("@=\"Drive Virtuale Criptato\""),
        RigaCR,
        QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\.kevd]"),
        QStringLiteral("@=\"Drive Virtuale Criptato\""),
        RigaCR,
        QStringLiteral("[HKEY_CLASSES_ROOT\\Drive Virtuale Criptato]"),
        QStringLiteral("@=\"Drive Virtuale Criptato\""),
        QStringLiteral("[HKEY_CLASSES_ROOT\\Drive Virtuale Criptato\\DefaultIcon]"),
        QStringLiteral("@=\"") + i + QStringLiteral("\""),
        RigaCR,
        QStringLiteral("[HKEY_CLASSES_ROOT\\Drive Virtuale Criptato\\shell\\open]"),
        QStringLiteral("@=\"\""),
        RigaCR,
        QStringLiteral("[HKEY_CLASSES_ROOT\\Drive Virtuale Criptato\\shell\\open\\command]"),
        QStringLiteral("@=\"\\\"") + e + QStringLiteral("\\\" /o %1\""),
    };
    return testo::UnisciRighe(righe);
}

// In this format a bracketed key with a leading minus is deleted together with its subkeys on
// import. It lists the same top keys that ScriptAssociazione creates, so a change to one list
// belongs in the other too.
QByteArray ScriptRimozione() {
    return testo::UnisciRighe({
        QStringLiteral("REGEDIT4"),
        RigaCR,
        QStringLiteral("[-HKEY_CLASSES_ROOT\\.###]"),
        RigaCR,
        QStringLiteral("[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\.###]"),
        RigaCR,
        QStringLiteral("[-HKEY_CLASSES_ROOT\\File Criptato]"),
        RigaCR,
        QStringLiteral("[-HKEY_CLASSES_ROOT\\*\\Shell\\File###]"),
        QStringLiteral("[-HKEY_CLASSES_ROOT\\.kevd]"),
        RigaCR,
        QStringLiteral("[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\.kevd]"),
        RigaCR,
        QStringLiteral("[-HKEY_CLASSES_ROOT\\Drive Virtuale Criptato]"),
    });
}

} // namespace klavo::associazione
