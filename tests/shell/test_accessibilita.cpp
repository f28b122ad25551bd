// Every window as a screen reader meets it: each control that the keyboard reaches has an
// accessible name (item views take no name from a label, only their own), and each combo box and
// spin box is named by a label whose buddy it is (on Linux their accessible name is their value,
// whatever else is set).

#include "archive/Frm_Archivio.h"
#include "archive/Frm_PasswordArchivio.h"
#include "common/Finestre.h"
#include "common/Frm_Avanzamento.h"
#include "drives/FrmDriveVirtuale.h"
#include "drives/klavousb/FrmKlavoUSB.h"
#include "drives/tc/FrmCreazione.h"
#include "drives/tc/FrmTrueCrypt.h"
#include "encryption/Frm_Password2.h"
#include "generator/Frm_Crea_Password.h"
#include "platform/FinestraGuida.h"
#include "protection/FrmStatoProtezione.h"
#include "protection/FrmVLProtection.h"
#include "shell/FrmAccessi.h"
#include "shell/Frm_Sicurezza.h"
#include "shell/FrmAltreOpzioni.h"
#include "shell/Frm_Estensioni.h"
#include "shell/Frm_Password.h"
#include "shell/Frm_Principale.h"
#include "shell/frmAbout.h"
#include "tests/supporto/Ambiente.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include <functional>
#include <memory>

using namespace klavo;

namespace {

using Apertura = std::function<QWidget*(prova::Ambiente&)>;

template <class T> Apertura Unica() {
    return [](prova::Ambiente&) -> QWidget* { return &finestre::Finestra<T>(); };
}

// Inside a combo box or a spin box: its own line edit, named by the box.
bool ParteDiCasella(const QWidget* w, const QWidget* finestra) {
    for (const QWidget* p = w->parentWidget(); p && p != finestra; p = p->parentWidget()) {
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p))
            return true;
    }
    return false;
}

bool HaEtichetta(const QWidget* casella, const QWidget* finestra) {
    const QList<QLabel*> etichette = finestra->findChildren<QLabel*>();
    return std::any_of(etichette.begin(), etichette.end(), [casella](const QLabel* l) {
        return l->buddy() == casella && !l->text().isEmpty();
    });
}

// What a screen reader would find wrong in a window: one line for each control, hidden ones
// included (they appear as the window changes).
QStringList Difetti(QWidget* finestra) {
    QStringList difetti;
    for (QWidget* w : finestra->findChildren<QWidget*>()) {
        // What the keyboard reaches; a label selectable by the mouse is read as its text.
        if (w->window() != finestra || !(w->focusPolicy() & Qt::TabFocus) ||
            ParteDiCasella(w, finestra))
            continue;
        const QString chi = QStringLiteral("%1 (%2)").arg(
            w->objectName(), QString::fromLatin1(w->metaObject()->className()));
        if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w)) {
            if (!HaEtichetta(w, finestra))
                difetti.append(chi + QStringLiteral(": nessuna etichetta"));
            continue;
        }
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        // A name of signs alone ("?", "<<", "...") is read out as signs.
        if (!a || !a->text(QAccessible::Name).contains(QRegularExpression(QStringLiteral("\\w"))))
            difetti.append(chi + QStringLiteral(": senza nome (\"%1\")")
                                     .arg(a ? a->text(QAccessible::Name) : QString()));
    }
    return difetti;
}

} // namespace

class TestAccessibilita : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void nomi_data();
    void nomi();
};

void TestAccessibilita::nomi_data() {
    QTest::addColumn<Apertura>("apri");
    QTest::newRow("Frm_Password") << Unica<Frm_Password>();
    QTest::newRow("Frm_Principale") << Unica<Frm_Principale>();
    QTest::newRow("FrmAccessi") << Unica<FrmAccessi>();
    QTest::newRow("Frm_Sicurezza") << Unica<Frm_Sicurezza>();
    QTest::newRow("FrmAltreOpzioni") << Unica<FrmAltreOpzioni>();
    QTest::newRow("Frm_Estensioni") << Unica<Frm_Estensioni>();
    QTest::newRow("frmAbout") << Unica<frmAbout>();
    QTest::newRow("Frm_Password2") << Apertura([](prova::Ambiente& amb) -> QWidget* {
        const QString file = amb.windows(QStringLiteral("lettera.txt"));
        prova::Scrivi(file, "Caro Mario");
        return &Frm_Password2::Apri(Frm_Password2::Modo::CriptaFile, file);
    });
    QTest::newRow("Frm_Crea_Password") << Unica<Frm_Crea_Password>();
    QTest::newRow("Frm_Archivio") << Apertura([](prova::Ambiente&) -> QWidget* {
        Frm_Archivio::Apri();
        return finestre::SeCaricata<Frm_Archivio>();
    });
    QTest::newRow("Frm_PasswordArchivio") << Unica<Frm_PasswordArchivio>();
    QTest::newRow("FrmVLProtection") << Unica<FrmVLProtection>();
    QTest::newRow("FrmStatoProtezione") << Apertura([](prova::Ambiente& amb) -> QWidget* {
        return new FrmStatoProtezione(amb.piattaforma().CartellaWindows(),
                                      amb.windows(QStringLiteral("presa")));
    });
    QTest::newRow("FrmDriveVirtuale") << Unica<FrmDriveVirtuale>();
    QTest::newRow("FrmKlavoUSB") << Unica<FrmKlavoUSB>();
    QTest::newRow("Frm_Avanzamento") << Unica<Frm_Avanzamento>();
    QTest::newRow("FinestraGuida")
        << Apertura([](prova::Ambiente&) -> QWidget* { return new FinestraGuida; });
    QTest::newRow("FrmCreazione") << Apertura(
        [](prova::Ambiente&) -> QWidget* { return new FrmCreazione; });
    QTest::newRow("FrmTrueCrypt") << Apertura(
        [](prova::Ambiente&) -> QWidget* { return new FrmTrueCrypt; });
    QTest::newRow("FrmDriveAperto") << Apertura([](prova::Ambiente&) -> QWidget* {
        return new FrmDriveAperto(QStringLiteral("/home/io/Drive.kevd"),
                                  QStringLiteral("/media/io/Drive"));
    });
}

void TestAccessibilita::nomi() {
    QFETCH(Apertura, apri);
    prova::Ambiente amb;
    QWidget* finestra = apri(amb);
    QVERIFY(finestra);
    // Windows outside the registry are the test's own.
    std::unique_ptr<QWidget> propria(finestre::Registro().values().contains(finestra) ? nullptr
                                                                                      : finestra);
    finestra->show();
    const QStringList difetti = Difetti(finestra);
    QVERIFY2(difetti.isEmpty(), qPrintable(difetti.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestAccessibilita)
#include "test_accessibilita.moc"
