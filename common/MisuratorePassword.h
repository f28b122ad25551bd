#pragma once

// The strength meter shown under a box where a password is chosen or changed (never where one is
// only typed to get in): a coloured bar, the verdict and the reason, updated as the person
// types. Screen readers read the bar by its name and the verdict as its description. It keeps
// no copy of the password, only the estimate.

#include "common/Robustezza.h"

#include <QProgressBar>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace klavo {

class MisuratorePassword : public QWidget {
    Q_OBJECT
public:
    explicit MisuratorePassword(QWidget* padre = nullptr);

    // Estimates the box's text at every change of it.
    void Segui(QLineEdit* casella);
    // Words of the person's own that a guesser tries first (a user name, a site's name).
    void ImpostaPersonali(const QStringList& parole);
    void Valuta(const QString& password);

    const robustezza::Valutazione& Valutazione() const { return valutazione_; }
    // "Debole: nome di una squadra"; empty for an empty password.
    QString Testo() const;

    QProgressBar* Barra;
    QLabel* Lbl_Giudizio;

private:
    QStringList personali_;
    robustezza::Valutazione valutazione_;
    bool vuota_ = true;
};

// For a password that protects much (Forte, the archive's encryption, a drive): a score under 2
// asks "Usare comunque questa password?"; true to go on. Any password stays allowed: this only
// makes sure the person saw the verdict.
bool AccettaPasswordDebole(const robustezza::Valutazione& valutazione);

// An input box where a new password is chosen, with the meter under its box.
QString InputBoxNuovaPassword(const QString& prompt, const QString& titolo, bool nascosto = true);

} // namespace klavo
