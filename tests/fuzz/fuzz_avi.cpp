// The clips of the animation control: uncompressed AVI files of the program folder, which
// anyone may have replaced.

#include "platform/Avi.h"
#include "tests/fuzz/supporto/Fuzz.h"

#include <algorithm>

using namespace klavo;

namespace {

// Clips up to this size are written and read back; bigger ones would only slow the run.
constexpr qsizetype PixelRiscritti = 1 << 20;

bool Uguali(const avi::Clip& a, const avi::Clip& b) {
    return a.larghezza == b.larghezza && a.altezza == b.altezza &&
           a.millisecondiPerFotogramma == b.millisecondiPerFotogramma &&
           a.fotogrammi == b.fotogrammi;
}

// A small clip drawn from the input: its first bytes give the sizes, the rest the pixels.
avi::Clip Disegnata(QByteArrayView byte) {
    const auto b = [&](qsizetype i) { return byte.isEmpty() ? 0u : quint8(byte[i % byte.size()]); };
    avi::Clip clip;
    clip.larghezza = 1 + int(b(0) % 24);
    clip.altezza = 1 + int(b(1) % 24);
    clip.millisecondiPerFotogramma = 1 + int((b(2) | b(3) << 8) % 60000);
    const qsizetype fotogrammi = 1 + b(4) % 4;
    qsizetype p = 5;
    for (qsizetype f = 0; f < fotogrammi; ++f) {
        QList<quint32> pixel;
        for (qsizetype i = 0; i < qsizetype(clip.larghezza) * clip.altezza; ++i, p += 3)
            pixel.append(0xFF000000u | b(p) << 16 | b(p + 1) << 8 | b(p + 2));
        clip.fotogrammi.append(pixel);
    }
    return clip;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t dimensione) {
    const QByteArrayView byte = fuzz::Ingresso(dati, dimensione);

    // Whatever the bytes: nothing, or a clip whose every frame is whole and opaque, that is
    // written and read back unchanged.
    if (const std::optional<avi::Clip> clip = avi::LeggiClip(byte)) {
        KLAVO_VERIFICA(clip->larghezza > 0 && clip->altezza > 0);
        KLAVO_VERIFICA(clip->millisecondiPerFotogramma >= 1);
        KLAVO_VERIFICA(!clip->fotogrammi.isEmpty());
        const qsizetype area = qsizetype(clip->larghezza) * clip->altezza;
        for (const QList<quint32>& fotogramma : clip->fotogrammi) {
            KLAVO_VERIFICA(fotogramma.size() == area);
            KLAVO_VERIFICA(std::all_of(fotogramma.begin(), fotogramma.end(),
                                       [](quint32 p) { return p >> 24 == 0xFF; }));
        }
        if (area * clip->fotogrammi.size() <= PixelRiscritti) {
            const std::optional<avi::Clip> riletta = avi::LeggiClip(avi::ScriviClip(*clip));
            KLAVO_VERIFICA(riletta && Uguali(*riletta, *clip));
        }
    }

    // A clip drawn from the input, written and read back.
    const avi::Clip disegnata = Disegnata(byte);
    const std::optional<avi::Clip> riletta = avi::LeggiClip(avi::ScriviClip(disegnata));
    KLAVO_VERIFICA(riletta && Uguali(*riletta, disegnata));
    return 0;
}
