// Camera colour data: the table lookup, the derivation of camera-to-sRGB and daylight multipliers from a
// camera-to-XYZ matrix, the fixed matrices of a few old cameras and the conversion of ROMM-based matrices.
#include <algorithm>
#include <cstdio>
#include <string_view>

#include "engine/core/engine.h"
#include "engine/parse/colour_table.h"

namespace tolvex {

namespace {

// Linear sRGB (D65) to XYZ.
constexpr double xyz_from_srgb[3][3] = {
    {0.412453, 0.357580, 0.180423},
    {0.212671, 0.715160, 0.072169},
    {0.019334, 0.119193, 0.950227},
};

// Read row by row with `colors` values per row, so the three-colour matrices use only nine values.
constexpr float simple_matrices[4][12] = {
    {1.4032f, -0.2231f, -0.1016f, -0.5263f, 1.4816f, 0.017f, -0.0112f, 0.0183f, 0.9113f},
    {2.25f, 0.75f, -1.75f, -0.25f, -0.25f, 0.75f, 0.75f, -0.25f, -0.25f, -1.75f, 0.75f, 2.25f},
    {1.893f, -0.418f, -0.476f, -0.495f, 1.773f, -0.278f, -1.017f, -0.655f, 2.672f},
    {-1.936280f, 1.800443f, -1.448486f, 2.584324f, 1.405365f, -0.524955f, -0.289090f, 0.408680f, -1.204965f, 1.082304f,
     2.941367f, -1.818705f},
};

constexpr float srgb_from_romm[3][3] = {
    {2.034193f, -0.727420f, -0.306766f},
    {-0.228811f, 1.231729f, -0.002922f},
    {-0.008565f, -0.153273f, 1.161839f},
};

} // namespace

const colour_table_entry* find_colour_entry(std::string_view name) {
    for (const colour_table_entry& entry : colour_table)
        if (name.starts_with(entry.prefix))
            return &entry;
    return nullptr;
}

void c_tolvex_core::lookup_camera_matrix(const char* maker, const char* model_name) {
    char name[130];
    std::snprintf(name, sizeof name, "%s %s", maker, model_name);
    const colour_table_entry* entry = find_colour_entry(name);
    if (!entry)
        return;
    if (entry->black)
        black_level = entry->black;
    if (entry->white)
        white_level = entry->white;
    if (entry->camera_xyz[0] == 0)
        return;
    double camera_xyz[4][3];
    for (int i = 0; i < 12; ++i)
        camera_xyz[i / 3][i % 3] = entry->camera_xyz[i] / 10000.0;
    camera_xyz_to_rgb(camera_xyz);
}

void c_tolvex_core::camera_xyz_to_rgb(const double camera_xyz[4][3]) {
    // The matrices hold at most four camera colours.
    const int n = std::clamp(colors, 0, 4);
    double camera_rgb[4][3] = {};
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                camera_rgb[i][j] += camera_xyz[i][k] * xyz_from_srgb[k][j];
    // Normalised rows map sRGB white to 1 in every camera channel; the divisors are the daylight multipliers.
    for (int i = 0; i < n; ++i) {
        double sum = 0;
        for (int j = 0; j < 3; ++j)
            sum += camera_rgb[i][j];
        if (sum == 0)
            continue;
        for (int j = 0; j < 3; ++j)
            camera_rgb[i][j] /= sum;
        scale_multipliers[i] = static_cast<float>(1 / sum);
    }
    double inverse[4][3];
    pseudo_inverse(camera_rgb, inverse, n);
    raw_color = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < n; ++j)
            camera_to_rgb[i][j] = static_cast<float>(inverse[j][i]);
}

void c_tolvex_core::pseudo_inverse(const double in[][3], double out[][3], int size) {
    // Gauss-Jordan on the normal equations: work = [inT in | I] becomes [I | (inT in)^-1].
    double work[3][6];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 6; ++j)
            work[i][j] = j == i + 3;
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < size; ++k)
                work[i][j] += in[k][i] * in[k][j];
    }
    for (int i = 0; i < 3; ++i) {
        double pivot = work[i][i];
        if (pivot != 0)
            for (int j = 0; j < 6; ++j)
                work[i][j] /= pivot;
        for (int k = 0; k < 3; ++k) {
            if (k == i)
                continue;
            double factor = work[k][i];
            for (int j = 0; j < 6; ++j)
                work[k][j] -= work[i][j] * factor;
        }
    }
    for (int i = 0; i < size; ++i)
        for (int j = 0; j < 3; ++j) {
            out[i][j] = 0;
            for (int k = 0; k < 3; ++k)
                out[i][j] += work[j][k + 3] * in[i][k];
        }
}

void c_tolvex_core::set_simple_matrix(int index) {
    if (index < 0 || index > 3)
        return;
    const int n = std::clamp(colors, 0, 4);
    raw_color = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < n; ++j)
            camera_to_rgb[i][j] = simple_matrices[index][i * n + j];
}

void c_tolvex_core::set_romm_matrix(const float romm_cam[3][3]) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            float sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += srgb_from_romm[i][k] * romm_cam[k][j];
            camera_matrix[i][j] = sum;
        }
}

} // namespace tolvex
