#pragma once

#include "sim/EncoderModel.h"

#include <vector>

namespace k415sim {

// Every encoder the simulator can put behind the interface, in `--list` order. "none" is not an
// entry: it means no encoder.
const std::vector<EncoderModel>& encoderCatalogue();
const EncoderModel* findEncoder(const std::string& name);

} // namespace k415sim
