#pragma once

// The terminal of the command-line tool: lines read from standard input, with the echo off when
// it is a terminal, and a line of standard error redrawn in place.

#include <QString>

#include <optional>

namespace klavo::terminale {

// Standard input is a terminal (a person typing), not a pipe or a file.
bool IngressoInterattivo();
// One line of standard input without its line end; nothing at the end of the input. On a
// terminal the prompt is written to standard error first and, when hidden, the typed characters
// are not echoed (the echo comes back even when the tool is interrupted).
std::optional<QString> LeggiRiga(const QString& prompt, bool nascosta);

// When standard error is a terminal, writes the line there in place of the one this call wrote
// before, cut to the terminal's width with its end kept; empty text clears it. Nothing happens
// when standard error is not a terminal (a file, a pipe).
void RigaInPosto(const QString& riga);

} // namespace klavo::terminale
