#pragma once

// De Raduvadori's pictures, drawn here: a shield with a padlock, lit (protection on) or unlit.

#include <QPixmap>

namespace klavo::protezione {

QPixmap Scudo(bool acceso, int lato);

} // namespace klavo::protezione
