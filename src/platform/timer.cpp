/*
 * Supplies the system millisecond clock as SDL's tick count since initialisation.
 */
#include "platform/timer.h"

#include <SDL.h>

uint32_t systemMilliseconds() { return SDL_GetTicks(); }
