#pragma once

class TSound;

// The program's sound player, created first by the entry point and deleted last; it clears this itself.
extern TSound *Sound;
