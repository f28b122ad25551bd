#pragma once

// The main window's folder mode: the folder view, "Includi sottocartelle", the list of the
// folder's files with their selection, and the Continua / Annulla buttons that lead to the
// password dialog and back.

#include <QTimer>
#include <QTreeView>

class QAction;
class QBoxLayout;
class QCheckBox;
class QFileSystemModel;
class QLabel;
class QListWidget;
class QPushButton;

namespace klavo {

// Heights of the main window in twips: idle, and in folder mode with the view and the list.
inline constexpr int AltezzaNormale = 2610;
inline constexpr int AltezzaCartella = 4215;

// The folder view: the folders of the file system, one of them selected.
class VistaCartelle : public QTreeView {
    Q_OBJECT
public:
    explicit VistaCartelle(QWidget* padre);
    // The selected folder's full path.
    QString Path() const { return path_; }
    // A path inside a hidden folder shows the hidden folders.
    void ImpostaPath(const QString& path);

    // The context menu's "Mostra cartelle nascoste".
    QAction* Nascoste;

protected:
    void showEvent(QShowEvent* evento) override;
    void hideEvent(QHideEvent* evento) override;
    void mousePressEvent(QMouseEvent* evento) override;
    void wheelEvent(QWheelEvent* evento) override;
    void keyPressEvent(QKeyEvent* evento) override;

private:
    // The user scrolls or picks by hand: the view stops bringing the selection back.
    void Lascia();
    void CreaModello();

    // Only while the view is shown (see hideEvent).
    QFileSystemModel* modello_ = nullptr;
    QString path_;
    QTimer mostra_;
    bool seguiScelta_ = false;
};

// The folder mode's controls and state, which the main window offers by implementing this class:
// the mode builds its controls into the window's layout and drives them, and the window hides or
// shows its own controls and changes its height in ModoCartellaCambiato.
class ModoCartella {
public:
    virtual ~ModoCartella() = default;

    VistaCartelle* Dir1 = nullptr;
    QCheckBox* ChkSubFolders = nullptr;
    QLabel* Lbl_Lista = nullptr;
    QLabel* LblNumFile = nullptr;
    QLabel* Lbl_File_Selected = nullptr;
    QListWidget* List1 = nullptr;
    QPushButton* Cmd_Continua = nullptr;
    QPushButton* Cmd_Annulla = nullptr;
    // "Visualizza file" while the next Continua lists the folder; "Cripta" or "Decripta"; and
    // "WARNING" when a listed file to decrypt has no stored password.
    QString Cmd_Continua_Tag;
    QString Cmd_Annulla_Tag;
    QString List1_Tag;
    // The listed folder.
    QString CartellaCorrente;

    // Builds the controls, hidden, into the layout of the window host.
    void CreaControlliCartella(QWidget* host, QBoxLayout* layout);

    // cartella: the folder to select in the folder view (one dropped); empty, the view keeps its
    // own.
    void EntraModoCartella(bool cripta, const QString& cartella = {});
    void Cmd_Continua_Click();
    void Cmd_Annulla_Click();
    // The count of selected entries under the list.
    void List1_Click();

    // The main window's, while it is loaded.
    static ModoCartella* Caricato();

protected:
    // Folder mode begins (attivo) or ends: the host disables or enables what would start another
    // operation meanwhile and takes the height AltezzaCartella or AltezzaNormale.
    virtual void ModoCartellaCambiato(bool attivo) = 0;

private:
    void MostraConteggio(qsizetype n);
    void Elenca();
    void ApriDialogo();
};

} // namespace klavo
