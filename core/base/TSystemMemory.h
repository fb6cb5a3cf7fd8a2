#pragma once

#include <QtGlobal>

// What the operating system tells about its memory; the toolkit has no portable call for it.
class TSystemMemory
{
public:
    // The bytes of physical memory that a program could take now without pushing others out (free
    // memory plus what the system would give back at once), or -1 where this system does not tell.
    static qint64 Available();
};
