#pragma once

// The one place that shows message and input boxes. A box that names no title carries the
// program's title.

#include "common/Globali.h"
#include "platform/Piattaforma.h"

namespace klavo {

Risposta Msg(const QString& testo, Icona icona, Pulsanti pulsanti = Pulsanti::OK,
             const QString& titolo = TitoloProgramma, std::optional<Risposta> predefinito = {});

// An input box for a password: what is typed is not shown.
QString InputBoxPassword(const QString& prompt, const QString& titolo = TitoloProgramma);

QString InputBox(const QString& prompt, const QString& titolo = TitoloProgramma,
                 const QString& predefinito = {});

} // namespace klavo
