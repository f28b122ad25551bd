#include "protection/guardia/Guardia.h"

// What the service remembers across runs: the files whose immutable flag it set, lifted at the
// next start when they have left every list meanwhile, and the data folders users asked it to
// watch.

#include "protection/Protocollo.h"
#include "protection/guardia/Supporto.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace klavo::guardia {

void Guardia::LeggiPrecedenti() {
    for (const std::string& riga : LeggiRigheStato(opzioni_.stato + "/immutabili")) {
        unsigned long long dev = 0, ino = 0;
        unsigned uid = 0;
        int letti = 0;
        if (std::sscanf(riga.c_str(), "%llu\t%llu\t%u\t%n", &dev, &ino, &uid, &letti) == 3 &&
            letti > 0)
            precedenti_[{static_cast<dev_t>(dev), static_cast<ino_t>(ino)}] = {
                static_cast<uid_t>(uid), riga.substr(static_cast<std::size_t>(letti))};
    }
}

void Guardia::LiberaRimasti() {
    // Flags set by an earlier run on files that have left every list meanwhile. A user whose
    // list could not be read now keeps them, until a later run reads it.
    for (auto it = precedenti_.begin(); it != precedenti_.end();) {
        const auto& [chiave, voce] = *it;
        if (std::find(nonLetti_.begin(), nonLetti_.end(), voce.first) != nonLetti_.end()) {
            ++it;
            continue;
        }
        it = std::next(it);
        if (protetti_.count(chiave))
            continue;
        const int fd = open(voce.second.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        // The same file of the same user, not one that took its place and its inode number.
        if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == chiave.dev &&
            st.st_ino == chiave.ino && st.st_uid == voce.first && TogliImmutabile(fd))
            Registra("liberato " + voce.second);
        if (fd >= 0)
            close(fd);
    }
    std::erase_if(precedenti_, [this](const auto& p) {
        return std::find(nonLetti_.begin(), nonLetti_.end(), p.second.first) == nonLetti_.end();
    });
    nonLetti_.clear();
}

void Guardia::SalvaStato() {
    std::string contenuto;
    for (const auto& [chiave, p] : protetti_) {
        if (p.immutabileNostro)
            contenuto += std::to_string(chiave.dev) + "\t" + std::to_string(chiave.ino) + "\t" +
                         std::to_string(p.uid) + "\t" + p.percorso + "\n";
    }
    // Kept until this run has taken them over or lifted them.
    for (const auto& [chiave, voce] : precedenti_) {
        if (!protetti_.count(chiave))
            contenuto += std::to_string(chiave.dev) + "\t" + std::to_string(chiave.ino) + "\t" +
                         std::to_string(voce.first) + "\t" + voce.second + "\n";
    }
    if (!ScriviFileStato(opzioni_.stato + "/immutabili", contenuto))
        Registra("impossibile scrivere lo stato in " + opzioni_.stato);
}

void Guardia::SalvaCartelle() {
    std::string contenuto;
    for (const Cartella& c : cartelle_) {
        const passwd* pw = getpwuid(c.uid);
        const bool predefinita =
            pw && pw->pw_dir && c.percorso == std::string(pw->pw_dir) + CartellaDatiUtente;
        if (!predefinita)
            contenuto += std::to_string(c.uid) + "\t" + c.percorso + "\n";
    }
    ScriviFileStato(opzioni_.stato + "/cartelle", contenuto);
}

} // namespace klavo::guardia
