#pragma once

// Until the main form names util/Dialogs.h itself.
#include "util/Dialogs.h"
