// The country module's stand-in: the host's module exports the country of an
// id. Nothing in the library calls it, so it answers that no country is known.
#include <cstdint>

extern "C" __declspec(dllexport) const void* GetCountryByID(uint32_t id) { return nullptr; }
