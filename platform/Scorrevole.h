#pragma once

// The contents of a window that takes the size of what it shows, as a window of fixed size does,
// but never more than the screen's available area: what does not fit there scrolls, and a control
// reached with Tab scrolls into view. At a large scale factor a small screen holds only part of a
// tall window.

class QWidget;

namespace klavo {

// Fills finestra, which has no layout yet, with a scroll area and returns the widget inside it,
// on which the caller lays the window's controls. The window follows the size of those controls
// as they change, within the area of its screen.
QWidget* ContenutoScorrevole(QWidget& finestra);

} // namespace klavo
