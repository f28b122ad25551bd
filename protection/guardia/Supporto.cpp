/*
 * Shared helpers for the service: a log line on standard error, a monotonic millisecond clock, the
 * /proc path of a descriptor, two checks of the file system type under a descriptor, clearing the
 * immutable flag, and state files that are replaced whole or read back line by line.
 * TogliImmutabile reaches the file through Proc, reopening a descriptor that may be O_PATH,
 * because the flag ioctls need a descriptor that was really opened.
 */
#include "protection/guardia/Supporto.h"

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace klavo::guardia {

void Registra(const std::string& testo) {
    std::fprintf(stderr, "klavo-guardia: %s\n", testo.c_str());
    std::fflush(stderr);
}

long long Adesso() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    // Seconds and nanoseconds are folded into milliseconds: 3 s and 250000000 ns give 3250.
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

std::string Proc(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// This check lists the allowed types, so an unknown type or a failed fstatfs gives false.
bool FlagLocale(int fd) {
    struct statfs fs {};
    if (fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53:     // ext2, ext3, ext4
    case 0x9123683E: // btrfs
    case 0x58465342: // xfs
    case 0xF2F52010: // f2fs
    case 0x01021994: // tmpfs
        return true;
    default:
        return false;
    }
}

// This check lists the refused types instead, so an unknown type gives true; only a failed fstatfs
// gives false.
bool FileSystemLocale(int fd) {
    struct statfs fs {};
    if (fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x65735546: // FUSE
    case 0x6969:     // NFS
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x517B:     // SMB
    case 0x564C:     // NCP
    case 0x01021997: // 9P
    case 0x73757245: // Coda
    case 0x5346414F: // AFS
    case 0x6B414653: // kAFS
    case 0x47504653: // GPFS
    case 0x00C36400: // Ceph
        return false;
    default:
        return true;
    }
}

bool TogliImmutabile(int fd) {
    const int rw = open(Proc(fd).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (rw < 0)
        return false;
    int attributi = 0;
    bool fatto = ioctl(rw, FS_IOC_GETFLAGS, &attributi) == 0;
    // A file that already lacks the flag counts as done, with no set call.
    if (fatto && (attributi & FS_IMMUTABLE_FL)) {
        attributi &= ~FS_IMMUTABLE_FL;
        fatto = ioctl(rw, FS_IOC_SETFLAGS, &attributi) == 0;
    }
    close(rw);
    return fatto;
}

bool ScriviFileStato(const std::string& percorso, const std::string& contenuto) {
    // The content goes to a sibling file that is then renamed over the target, so a reader sees
    // the old content or the whole new one, never part of it.
    const std::string provvisorio = percorso + ".nuovo";
    const int fd = open(provvisorio.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // A short write counts as failure: the sibling file is left behind and the target is
    // untouched.
    const bool scritto =
        write(fd, contenuto.data(), contenuto.size()) == static_cast<ssize_t>(contenuto.size()) &&
        fsync(fd) == 0;
    close(fd);
    return scritto && rename(provvisorio.c_str(), percorso.c_str()) == 0;
}

std::vector<std::string> LeggiRigheStato(const std::string& percorso) {
    std::vector<std::string> righe;
    // A missing or unreadable file gives no lines; "e" opens it close-on-exec.
    FILE* f = std::fopen(percorso.c_str(), "re");
    if (!f)
        return righe;
    char* riga = nullptr;
    size_t spazio = 0;
    ssize_t n;
    // Only one trailing newline is stripped: a blank line comes back as an empty string, and a
    // last line without a newline is kept whole.
    while ((n = getline(&riga, &spazio, f)) > 0) {
        std::string r(riga, static_cast<std::size_t>(n));
        if (r.back() == '\n')
            r.pop_back();
        righe.push_back(r);
    }
    std::free(riga);
    std::fclose(f);
    return righe;
}

} // namespace klavo::guardia
