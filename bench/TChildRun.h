#pragma once

#include <QStringList>
#include <vector>

// What one run of another program cost, as the system tells it.
struct TChildRun {
    double Cpu = 0;  // seconds, user + system
    double Wall = 0; // seconds
    double PeakMb = 0;

    // Runs a program to its end with its output thrown away; says so when it fails.
    static TChildRun Of(const QStringList &Args);
};

double Median(std::vector<double> Values);
