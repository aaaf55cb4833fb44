// The one way the library overwrites a secret (a password, a matrix answer,
// an ID number, a cipher key or its schedule) once it has been used.
#pragma once
#include <cstddef>

// Zeroes the bytes; the stores go through a volatile pointer, so that the
// compiler cannot drop them as dead stores before a free or a return.
void wipeSecret(void* bytes, std::size_t length) noexcept;
