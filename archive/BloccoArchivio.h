#pragma once

// What closes an open password archive by itself: the session's screen locking (the
// org.freedesktop.ScreenSaver and org.gnome.ScreenSaver signals ActiveChanged(true) on the
// session bus, logind's Lock for this session on the system bus) and, when this user asked for
// it, minutes without a key or a click in Klavo. Each as Sicurezza.dat says, read when the
// archive opens.

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace klavo {

class BloccoArchivio : public QObject {
    Q_OBJECT
public:
    // blocca: called once, at the first of the events above.
    BloccoArchivio(QObject* padre, std::function<void()> blocca);

    // How long a minute of the idle count lasts: 60 s, shorter in the tests. Taken whenever the
    // count starts again (at opening and at each input).
    static void ImpostaMinuto(std::chrono::milliseconds durata) { minuto_ = durata; }

protected:
    bool eventFilter(QObject* oggetto, QEvent* evento) override;

private Q_SLOTS:
    void SchermoAttivo(bool attivo);
    void SessioneBloccata();

private:
    void Blocca();
    void RiprendiConteggio();

    static inline std::chrono::milliseconds minuto_ = std::chrono::minutes(1);
    std::function<void()> blocca_;
    QTimer inattivita_;
    int minuti_ = 0;
    bool fatto_ = false;
};

} // namespace klavo
