#pragma once

// The about box: name, version, the scrolling description, the links to the maker's home page
// and e-mail address, and the system-information tool.

#include <QWidget>

class QGroupBox;
class QLabel;
class QPushButton;
class QTimer;

namespace klavo {

// The maker's address, carried by the description and by mail.url.
inline const QString IndirizzoMail = QStringLiteral("klavo@orvane.it");

class frmAbout : public QWidget {
    Q_OBJECT
public:
    // The marquee: a step of 30 twips every 50 ms; past the left limit the text re-enters 700
    // twips beyond the frame's right edge.
    static constexpr int IntervalloTimer1 = 50;
    static constexpr int PassoDescrizione = 30;
    static constexpr int LimiteDescrizione = -12410;
    static constexpr int RientroDescrizione = 700;

    frmAbout();

    void Timer1_Timer();
    void LblSito_Click();
    void LblMail_Click();
    void cmdOK_Click();
    void cmdSysInfo_Click();

    // The left edge of lblDescription inside Frame1, in twips.
    int SinistraDescrizione() const { return sinistra_; }
    void ImpostaSinistraDescrizione(int twip);
    // The left limit in use: the text's own width when the font draws it wider than the limit,
    // so that it always leaves the frame whole before it re-enters.
    int Limite() const;

    QLabel* picIcon;
    QLabel* lblTitle;
    QLabel* lblVersion;
    QLabel* Label1;
    QLabel* LblLicenza;
    QGroupBox* Frame1;
    QLabel* lblDescription;
    QGroupBox* Frame2;
    QLabel* LblSito;
    QLabel* LblMail;
    QLabel* Picture1;
    QLabel* Picture2;
    QPushButton* cmdOK;
    QPushButton* cmdSysInfo;
    QTimer* Timer1;

protected:
    bool eventFilter(QObject* oggetto, QEvent* evento) override;

private:
    int sinistra_ = 0;
};

} // namespace klavo
