#pragma once

#include <QByteArray>
#include <QStringList>
#include <vector>

// What one run of another program cost, as the system tells it.
struct TChildRun {
    double Cpu = 0;  // seconds, user + system
    double Wall = 0; // seconds
    double PeakMb = 0;
    int Exit = 0;

    // Runs a program to its end with its output thrown away; says so when it fails, unless its error
    // output is asked for (Err): then that is kept.
    static TChildRun Of(const QStringList &Args, QByteArray *Err = nullptr);
};

double Median(std::vector<double> Values);
