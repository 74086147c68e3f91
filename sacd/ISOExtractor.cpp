/*
 * Binds the extraction driver instance with a 132224-byte information buffer.
 */
#include "sacd/ISOExtractor.h"

ISOExtractor::ISOExtractor() : ISODriverClient(sacd::isodsd_extract_instance(), 132224) {}
