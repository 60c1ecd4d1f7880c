/*
 * Gives the id of the calling process as Windows reports it.
 */
#include <windows.h>

#include <cstdint>

std::uint32_t own_id() { return ::GetCurrentProcessId(); }
