#pragma once

// Creates the application-wide key table model, key store and device link, and deletes them again in
// reverse order, for front ends without the window (the console tool, tests).
class TCoreObjects
{
public:
    TCoreObjects();
    ~TCoreObjects();
    TCoreObjects(const TCoreObjects &) = delete;
    TCoreObjects &operator=(const TCoreObjects &) = delete;
};
