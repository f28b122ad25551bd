#pragma once

// klavo-guardia for real, as root, for the service's tests: the service is started in the
// foreground on lists in a temporary data folder, and other processes (cat, dd, cp, mv, rm, ln)
// try the listed files. Every test kills its service at the end, even on failure (and the
// service dies with the test process), and lifts the immutable flags left in its folder. Without
// root, or where the kernel refuses fanotify permission events or the immutable flag, the tests
// say so and skip.

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace klavo::provaguardia {

inline const QString Protetto = QStringLiteral("protetto");

// Another process at work on the file: its exit status, or -1 when it did not end in time.
int Esegui(const QString& programma, const QStringList& argomenti);
int Leggi(const QString& f);
int ScriviIn(const QString& f);
int Copia(const QString& f, const QString& a);
int Rinomina(const QString& f, const QString& a);
int Elimina(const QString& f);
void Crea(const QString& percorso, const QByteArray& contenuto = "contenuto\n");
// Gives the file to the user nobody; false where that user cannot be named (a user namespace).
bool DaiANobody(const QString& percorso);
bool ImpostaImmutabile(const QString& percorso, bool acceso);
// Read without opening the file, which the guard would refuse.
bool Immutabile(const QString& percorso);
// A connection to the service's socket; -1 when refused.
int ConnettiA(const QString& presa);

// What every test of the service starts from: a temporary folder with a data folder "dati" and
// a folder "doc" for the files, and the service started on demand.
class ProvaGuardia : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

protected:
    QString File(const QString& nome) const { return cartella_->filePath(nome); }
    QString Dati() const { return File(QStringLiteral("dati")); }
    QString Presa() const { return File(QStringLiteral("presa")); }
    void ScriviLista(const QString& dati, const QStringList& percorsi);
    // descrittori: the service's limit of open files (hard and soft), 0 for the system's own.
    bool Avvia(const QStringList& cartelle, int descrittori = 0);
    void Ferma(int segnale);
    // The state the service gives a path of the user's lists; empty when not listed.
    QString StatoDi(const QString& percorso);
    bool AttendiStato(const QString& percorso, const QString& stato);

    std::unique_ptr<QTemporaryDir> cartella_;
    std::unique_ptr<QProcess> guardia_;
    QByteArray registro_;
    bool immutabile_ = false;
};

} // namespace klavo::provaguardia
