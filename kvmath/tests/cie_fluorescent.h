#pragma once
// CIE fluorescent illuminants FL2, FL7 and FL11, relative spectral power at
// 380-780 nm by 5 nm (81 values), as published in CIE 15 (the CIE table
// CIE_illum_FLs, (c) CIE, CC BY-SA 4.0; taken from the colour-science
// dataset of CIE illuminants, BSD-3-Clause). Spiky spectra for colorimetry,
// colour rendering and colour rendition checks and benchmarks.

namespace cie_fluorescent {

constexpr int kPoints = 81;  // 380 + 5 i nm

constexpr float kFL2[kPoints] = {
    1.18f, 1.48f, 1.84f, 2.15f, 3.44f, 15.69f, 3.85f, 3.74f, 4.19f, 4.62f, 5.06f, 34.98f, 11.81f, 6.27f,
    6.63f, 6.93f, 7.19f, 7.4f, 7.54f, 7.62f, 7.65f, 7.62f, 7.62f, 7.45f, 7.28f, 7.15f, 7.05f, 7.04f, 7.16f,
    7.47f, 8.04f, 8.88f, 10.01f, 24.88f, 16.64f, 14.59f, 16.16f, 17.56f, 18.62f, 21.47f, 22.79f, 19.29f,
    18.66f, 17.73f, 16.54f, 15.21f, 13.8f, 12.36f, 10.95f, 9.65f, 8.4f, 7.32f, 6.31f, 5.43f, 4.68f, 4.02f,
    3.45f, 2.96f, 2.55f, 2.19f, 1.89f, 1.64f, 1.53f, 1.27f, 1.1f, 0.99f, 0.88f, 0.76f, 0.68f, 0.61f, 0.56f,
    0.54f, 0.51f, 0.47f, 0.47f, 0.43f, 0.46f, 0.47f, 0.4f, 0.33f, 0.27f,
};

constexpr float kFL7[kPoints] = {
    2.56f, 3.18f, 3.84f, 4.53f, 6.15f, 19.37f, 7.37f, 7.05f, 7.71f, 8.41f, 9.15f, 44.14f, 17.52f, 11.35f, 12.0f,
    12.58f, 13.08f, 13.45f, 13.71f, 13.88f, 13.95f, 13.93f, 13.82f, 13.64f, 13.43f, 13.25f, 13.08f, 12.93f,
    12.78f, 12.6f, 12.44f, 12.33f, 12.26f, 29.52f, 17.05f, 12.44f, 12.58f, 12.72f, 12.83f, 15.46f, 16.75f,
    12.83f, 12.67f, 12.45f, 12.19f, 11.89f, 11.6f, 11.35f, 11.12f, 10.95f, 10.76f, 10.42f, 10.11f, 10.04f,
    10.02f, 10.11f, 9.87f, 8.65f, 7.27f, 6.44f, 5.83f, 5.41f, 5.04f, 4.57f, 4.12f, 3.77f, 3.46f, 3.08f, 2.73f,
    2.47f, 2.25f, 2.06f, 1.9f, 1.75f, 1.62f, 1.54f, 1.45f, 1.32f, 1.17f, 0.99f, 0.81f,
};

constexpr float kFL11[kPoints] = {
    0.91f, 0.63f, 0.46f, 0.37f, 1.29f, 12.68f, 1.59f, 1.79f, 2.46f, 3.33f, 4.49f, 33.94f, 12.13f, 6.95f,
    7.19f, 7.12f, 6.72f, 6.13f, 5.46f, 4.79f, 5.66f, 14.29f, 14.96f, 8.97f, 4.72f, 2.33f, 1.47f, 1.1f, 0.89f,
    0.83f, 1.18f, 4.9f, 39.59f, 72.84f, 32.61f, 7.52f, 2.83f, 1.96f, 1.67f, 4.43f, 11.28f, 14.76f, 12.73f,
    9.74f, 7.33f, 9.72f, 55.27f, 42.58f, 13.18f, 13.16f, 12.26f, 5.11f, 2.07f, 2.34f, 3.58f, 3.01f, 2.48f,
    2.14f, 1.54f, 1.33f, 1.46f, 1.94f, 2.0f, 1.2f, 1.35f, 4.1f, 5.58f, 2.51f, 0.57f, 0.27f, 0.23f, 0.21f, 0.24f,
    0.24f, 0.2f, 0.24f, 0.32f, 0.26f, 0.16f, 0.12f, 0.09f,
};

}  // namespace cie_fluorescent
