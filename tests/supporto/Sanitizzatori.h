#pragma once

// KLAVO_SANITIZZATO is defined in a build with AddressSanitizer (gcc or clang), where a few cases
// cannot run as built: they skip there, saying why, and run in the ordinary build.

#if defined(__SANITIZE_ADDRESS__)
#define KLAVO_SANITIZZATO 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KLAVO_SANITIZZATO 1
#endif
#endif
