// Zeroes a caller's buffer one byte at a time, doing nothing for null.
#define CTRL_SOURCE "..\\Src\\SecretWipe"
#include "SecretWipe.h"

void wipeSecret(void* bytes, std::size_t length) noexcept {
    if (!bytes) return;
    volatile unsigned char* p = static_cast<volatile unsigned char*>(bytes);
    for (std::size_t k = 0; k < length; ++k) p[k] = 0;
}
