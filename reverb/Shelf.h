// First-order shelf (n0 + n1 z^-1) / (1 + h z^-1): gain dL at 0 Hz, dH at
// half the sample rate, the transition around the corner.
#pragma once

struct ShelfDesign {
    double n0 = 0.0, n1 = 0.0, h = 0.0;
};

// corner: frequency / sample rate, below 0.5; gains linear and positive.
ShelfDesign designShelf(double corner, double lowGain, double highGain);

// tan as sin / cos, the one form every design uses so both systems agree.
double tangent(double x);
