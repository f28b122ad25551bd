#pragma once

// Where a new window appears: centred over the window it comes from (over its screen when it
// comes from none), whole within the screen's available area, and never larger than that area.

class QWidget;

namespace klavo {

// Sizes and moves the window before it is shown. origine may be null or hidden: the window is
// then centred on the screen of the pointer.
void Colloca(QWidget& finestra, const QWidget* origine);

} // namespace klavo
