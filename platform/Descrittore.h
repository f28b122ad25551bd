#pragma once

// A file descriptor that closes itself when it goes, unless given away: no path out of a
// function can leak one. Move-only. Chiudi closes it at once and tells close's own failure,
// which matters for a file being written (a full disk, a network file system report it there).

#include <cerrno>
#include <utility>

#include <unistd.h>

namespace klavo {

class Descrittore {
public:
    Descrittore() = default;
    explicit Descrittore(int fd) noexcept : fd_(fd) {}
    ~Descrittore() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descrittore(Descrittore&& altro) noexcept : fd_(std::exchange(altro.fd_, -1)) {}
    Descrittore& operator=(Descrittore&& altro) noexcept {
        if (this != &altro) {
            Chiudi();
            fd_ = std::exchange(altro.fd_, -1);
        }
        return *this;
    }
    Descrittore(const Descrittore&) = delete;
    Descrittore& operator=(const Descrittore&) = delete;

    int fd() const { return fd_; }
    bool Valido() const { return fd_ >= 0; }
    // Closes it now: 0, or errno of close's failure.
    int Chiudi() {
        if (fd_ < 0)
            return 0;
        return ::close(std::exchange(fd_, -1)) == 0 ? 0 : errno;
    }
    // Gives it away (to fdopendir, say): whoever takes it closes it.
    int Rilascia() { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
};

} // namespace klavo
