#pragma once

// The De Raduvadori wizard: a welcome page, the page of the files to protect, which writes the
// list mpvl.dll, and the activation page, which copies the engine's programs into the data folder
// and starts the starter. Opened with protection on, it goes straight to the files page with the
// stored list (edit mode). Not modal; the main window is hidden while it is open.

#include <QWidget>

#include <array>

class QFrame;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedLayout;

namespace klavo {

class LettoreAvi;

class FrmVLProtection : public QWidget {
    Q_OBJECT
public:
    FrmVLProtection();

    // The three pages, stacked in one place: welcome, files, activation.
    std::array<QFrame*, 3> Picture1{};
    QLabel* Image1;
    QPushButton* CmdAvanti1;
    QListWidget* ListaFile;
    QLabel* LblSelezione;
    QPushButton* CmdAggiungi;
    QPushButton* CmdElimina;
    QPushButton* CmdAvanti2;
    // Index 1 on the files page, 2 on the activation page.
    std::array<QPushButton*, 3> CmdAnnulla{};
    QPushButton* CmdAttiva;
    LettoreAvi* Animation1;

    // The page shown now: 0, 1 or 2.
    int PaginaCorrente() const;

    void CmdAvanti1_Click();
    void ListaFile_Click();
    void CmdAggiungi_Click();
    void CmdElimina_Click();
    void CmdAvanti2_Click();
    void CmdAttiva_Click();
    void CmdAnnulla_Click();

protected:
    void closeEvent(QCloseEvent* evento) override;

private:
    void MostraPagina(int indice);
    // Protection off: the list deleted, the main window told, the wizard unloaded.
    void Disattiva();
    QStackedLayout* pagine_;
};

} // namespace klavo
