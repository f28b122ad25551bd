#pragma once

#include <QFont>
#include <QFontDatabase>

namespace klavo {

// Passwords are shown in the system's fixed-width font, in which l, I and 1, or O and 0, do not
// look alike, at the size given in points.
inline QFont FontPassword(qreal punti) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(punti);
    return font;
}

} // namespace klavo
