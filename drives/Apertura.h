#pragma once

// Opening and finding containers through udisks2, in steps, for TrueCrypt.exe's windows and for
// klavo-cli: a caller asks the password between the steps, in its own way. Every step blocks
// until udisks2 answers; failures throw Errore with an Italian text.

#include "drives/Udisks.h"

#include <QString>

#include <optional>

namespace klavo::apertura {

// The path that the loop devices record: canonical when the file exists.
QString Canonico(const QString& percorso);

// The open container that a drive names: its container file, its mount point, or a folder
// inside that; none when no container of the list matches.
std::optional<udisks::Contenitore> Trova(const QList<udisks::Contenitore>& aperti,
                                         const QString& drive);

class Apertura {
public:
    // Checks that the file exists and that udisks2 opens such volumes (Errore otherwise), finds
    // the container when it is open already, else attaches it to a loop device (read-only when
    // this user may not write it).
    explicit Apertura(const QString& contenitore);
    ~Apertura();
    Apertura(const Apertura&) = delete;
    Apertura& operator=(const Apertura&) = delete;

    QString File() const { return c_.file; }
    // Unlocked already: no password is needed.
    bool Sbloccato() const { return !c_.chiaro.isEmpty(); }
    // One udisks2 Unlock, which opens VeraCrypt and TrueCrypt volumes alike. pim 0: none.
    // udisks::PasswordErrata when refused; the loop stays for another try.
    void Sblocca(const QString& password, quint32 pim);
    // Mounts the unlocked device (or finds where it is mounted): the folder.
    QString Monta();

private:
    udisks::Udisks u_;
    udisks::Contenitore c_;
    // A loop that this opening attached and that no unlocked volume uses yet: detached when the
    // opening is given up.
    bool loopProprio_ = false;
};

} // namespace klavo::apertura
