// What the pedal knows of the algorithms it can hold without being sent them
// in this run: the parameter addresses of every algorithm of the catalogue,
// from the same embedded programs that the editor uploads.
#pragma once

#include "tools/pedal-emulator/PedalModel.h"

#include <map>

namespace pedal {

// Bytes 3-34 of each algorithm's program, by catalogue id (1 to 63).
std::map<int, Addresses> CatalogueAddresses();

} // namespace pedal
