// The capability overrides a run takes from its environment, read once at start-up:
// DEMO_TEXTURE_MEMORY (bytes), DEMO_MAX_TEXTURE_SIZE (pixels), DEMO_POW2_ONLY=1,
// DEMO_SQUARE_ONLY=1 and DEMO_NO_RENDER_TO_TEXTURE=1. A variable that is unset, not a
// whole number where one is wanted, or a flag with any value but 1 overrides nothing.
#pragma once

#include "device/device_settings.h"

void readCapabilityOverrides(DeviceSettings& settings);
