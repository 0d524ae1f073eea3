// Whether the progress line can be rewritten in place.
#include "app/progress.h"

#include <unistd.h>

bool ProgressReporter::standardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }
