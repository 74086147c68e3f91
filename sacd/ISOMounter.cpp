/*
 * Binds the mount driver instance with a 66112-byte information buffer.
 */
#include "sacd/ISOMounter.h"

ISOMounter::ISOMounter() : ISODriverClient(sacd::isodsd_mount_instance(), 66112) {}
