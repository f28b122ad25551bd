#include "platform/Wayland.h"

#include <cstring>

#include <wayland-client.h>

namespace klavo::wayland {

namespace {

void Globale(void* dati, wl_registry*, uint32_t, const char* interfaccia, uint32_t) {
    if (std::strcmp(interfaccia, "zwlr_data_control_manager_v1") == 0)
        *static_cast<bool*>(dati) = true;
}

void GlobaleTolta(void*, wl_registry*, uint32_t) {}

const wl_registry_listener ascolto{Globale, GlobaleTolta};

} // namespace

bool OffreControlloAppunti() {
    // WAYLAND_DISPLAY, or wayland-0 when unset: an X11 session has neither socket.
    wl_display* schermo = wl_display_connect(nullptr);
    if (!schermo)
        return false;
    bool offerto = false;
    wl_registry* registro = wl_display_get_registry(schermo);
    wl_registry_add_listener(registro, &ascolto, &offerto);
    // The registry lists every global in answer to the first round trip.
    if (wl_display_roundtrip(schermo) < 0)
        offerto = false;
    wl_registry_destroy(registro);
    wl_display_disconnect(schermo);
    return offerto;
}

} // namespace klavo::wayland
