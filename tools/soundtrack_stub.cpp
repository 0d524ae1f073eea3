/*
 * Provides a writeSoundtrack that writes nothing and reports success.
 */
#include "show.h"
namespace gen {
bool writeSoundtrack(Output&, double&, double&) { return true; }
}
