#pragma once

// The weight at position n of a tapered-cosine (Tukey) window of length L = M - 1: cosine flanks
// over the first and last alpha * L / 2 positions, 1 in between. alpha below 0.01 gives a
// rectangular window (weight 1 everywhere).
double TukeyWeight(double n, double M, double alpha);
