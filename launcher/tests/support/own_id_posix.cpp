/*
 * Gives the id from getpid as an unsigned 32-bit number.
 */
#include <unistd.h>

#include <cstdint>

std::uint32_t own_id() { return static_cast<std::uint32_t>(::getpid()); }
