#pragma once

// The password dialog through which every encryption and decryption passes: the password, twice
// when encrypting, the Anti Brute-Force option, the checks of OK, then the run over the file with
// the progress window. Not modal; the main window is hidden while it is open.

#include "encryption/Operazioni.h"

#include <QWidget>

#include <memory>
#include <vector>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace klavo {

class LettoreAvi;
class MisuratorePassword;

class Frm_Password2 : public QWidget, public operazioni::Interlocutore {
    Q_OBJECT
public:
    enum class Modo { CriptaFile, DecriptaFile, CriptaCartella, DecriptaCartella };

    Frm_Password2();

    // Shows the one instance of the dialog set up for the mode on the file or folder.
    static Frm_Password2& Apri(Modo modo, const QString& percorso);

    void Cmd_OK_Click();
    void Cmd_Annulla_Click();
    void Cmd_Help_Click();
    void Chk_BruteForce_Click();
    void Cmd_UsaForte_Click();

    // What the algorithm of an encryption protects against, and Forte for this one only.
    QLabel* Lbl_Protezione;
    QPushButton* Cmd_UsaForte;
    QFrame* Picture1;
    LettoreAvi* Animation1;
    QLabel* Lbl_Password;
    QLineEdit* Txt_Password;
    QLabel* Lbl_Conferma;
    QLineEdit* Txt_Conferma;
    // The strength of a password being chosen: shown when encrypting only.
    MisuratorePassword* Misuratore;
    QGroupBox* Frame1;
    QCheckBox* Chk_BruteForce;
    QPushButton* Cmd_OK;
    QPushButton* Cmd_Annulla;
    QPushButton* Cmd_Crea;
    QPushButton* Cmd_Help;
    // The dialog's parameters: the file or folder, "True"/"False" for encrypting and for one file.
    QLabel* Lbl_NomeFile;
    QLabel* Lbl_Encrypt;
    QLabel* Lbl_JustAFile;

    // What the run asks of the dialog.
    bool ProseguiFileGrande(const Messaggio& domanda) override;
    void Mostra(const Messaggio& messaggio) override;
    void Avanzamento(qint64 blocco, qint64 megabyte) override;
    void Inizio(qsizetype indice, bool antiBruteForce) override;
    void Fine(qsizetype indice, const operazioni::Risultato& risultato) override;
    bool Annullato() override;

protected:
    void closeEvent(QCloseEvent* evento) override;

private:
    bool Cripta() const;
    void AggiornaProtezione();
    // The checks of OK in their order; false leaves the dialog open.
    bool Convalida(const QString& password);
    operazioni::Opzioni Opzioni() const;
    void EseguiFile(const QString& password);
    // The selected entries of the main window's list; returns when the run is finished.
    void EseguiLista(const QString& password);
    // The paths of the list's entries that the run takes, noting the row of each.
    QStringList FileDaElaborare(const QListWidget& lista, bool cripta);
    void CriptaLista(const QString& password);
    void DecriptaLista(const QString& password);
    void Finisci();
    // What the run did, in one line: a desktop notification and the main window's status.
    void Resoconto();
    void ChiudiAvanzamento();
    // The file (or, encrypting, the algorithm chosen) is of the Forte cipher.
    bool Forte() const;
    // Whether the Forte password opens the file; false has said why.
    bool PasswordForte(const QString& file, const QString& password, const QString& rifiuto);
    bool inCorsa_ = false;
    // A weak password for Forte is questioned once: until the password changes.
    bool deboleAccettata_ = false;
    // The algorithm of this encryption: the Opzioni setting, or Forte chosen here.
    Algoritmo algoritmo_ = AlgoritmoPredefinito;
    // The Forte keys of this dialog's run: derived once, wiped with the dialog.
    std::unique_ptr<forte::Corsa> corsa_ = std::make_unique<forte::Corsa>();
    // A list run: the row of each file given to it, with the selected entries up to that row.
    struct Riga {
        int riga;
        qsizetype selezionate;
    };
    std::vector<Riga> righe_;
    qsizetype selezionate_ = 0;
    // A high cost was refused: the list run ends.
    bool interrotta_ = false;
    // The run's files done and not done, for its summary.
    qsizetype fatti_ = 0;
    qsizetype saltati_ = 0;
};

// Shows the progress window of a run over its dialog: its timer stopped, its wait text and the
// caption given.
void MostraAvanzamento(QWidget& dialogo, const QString& titolo);

} // namespace klavo
