#pragma once

// What Klavo asks of a Wayland compositor beyond Qt.

namespace klavo::wayland {

// The Wayland compositor of this session (WAYLAND_DISPLAY) offers the data-control protocol
// that wl-copy uses (zwlr_data_control_manager_v1): a program may then clear the clipboard
// without having the keyboard. Asked on a connection of its own, each time.
bool OffreControlloAppunti();

} // namespace klavo::wayland
