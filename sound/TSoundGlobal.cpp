/*
 * Defines the global sound player pointer, null until something sets it.
 */
#include "sound/TSoundGlobal.h"

TSound *Sound = nullptr;
