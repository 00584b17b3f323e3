// The link between white-balance multipliers and a colour temperature with a green shift: the white of
// a black body in linear sRGB, and the search back from a colour to its temperature.
#include <algorithm>

#include "engine/core/engine.h"

namespace tolvex {

namespace {

// The search brackets what a host's temperature slider offers.
constexpr double coolest = 2000, warmest = 15000, search_start = 8500;
// Bisection stops once the bracket is this narrow (kelvin).
constexpr double search_resolution = 10;

} // namespace

void c_tolvex_core::normalize_multipliers(float* m, int n) {
    float smallest = m[0];
    for (int i = 1; i < n; ++i)
        if (m[i] < smallest) // a NaN never wins this comparison
            smallest = m[i];
    if (smallest == 0)
        throw c_tolvex_internal_exception{status_code::unexpected_failure};
    for (int i = 0; i < n; ++i)
        m[i] /= smallest;
}

void c_tolvex_core::temperature_to_rgb(double t, double rgb[3]) {
    // Chromaticity of the daylight locus, fitted piecewise in 1/T.
    double x;
    if (t <= 4000)
        x = 2.7475e8 / (t * t * t) - 985980 / (t * t) + 1174.44 / t + 0.145986;
    else if (t <= 7000)
        x = 2967800 / (t * t) - 4.607e9 / (t * t * t) + 99.11 / t + 0.244063;
    else
        x = 1901800 / (t * t) - 2.0064e9 / (t * t * t) + 247.48 / t + 0.23704;
    const double y = 2.87 * x - 3 * x * x - 0.275;
    const double X = x / y, Y = 1, Z = (1 - x - y) / y;
    const double r = 3.24071 * X - 1.53726 * Y - 0.498571 * Z;
    const double g = -0.969258 * X + 1.87599 * Y + 0.0415557 * Z;
    const double b = 0.0556352 * X - 0.203996 * Y + 1.05707 * Z;
    const double largest = std::max(std::max(std::max(r, 0.0), g), b);
    rgb[0] = r / largest;
    rgb[1] = g / largest;
    rgb[2] = b / largest;
}

c_tolvex_core::temperature_estimate c_tolvex_core::rgb_to_temperature(double r, double g, double b) {
    double t = search_start, low = coolest, high = warmest, bracket;
    double model[3];
    do {
        temperature_to_rgb(t, model);
        if (b / r < model[2] / model[0]) { // redder than the model at t
            high = t;
            bracket = t - low;
            t = (low + t) / 2;
        } else {
            low = t;
            bracket = high - t;
            t = (t + high) / 2;
        }
    } while (bracket > search_resolution);
    return {static_cast<float>(t), static_cast<float>((model[1] / model[0]) / (g / r))};
}

c_tolvex_core::temperature_estimate c_tolvex_core::estimate_temperature(float* m, int n,
                                                                        const float camera_to_rgb[3][4],
                                                                        const float* reference, int colors) {
    normalize_multipliers(m, n);
    const int channels = std::clamp(colors, 0, 4);
    float white[3];
    for (int j = 0; j < 3; ++j) {
        white[j] = 0;
        for (int i = 0; i < channels; ++i)
            white[j] += camera_to_rgb[j][i] * reference[i] / m[i];
    }
    return rgb_to_temperature(white[0], white[1], white[2]);
}

} // namespace tolvex
