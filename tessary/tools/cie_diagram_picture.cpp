// Draws the background picture of the chromaticity diagram: the CIE 1931 x, y
// plane from 0 to 0.9 on both axes, a grid every 0.1, the area inside the
// spectral locus and the purple line filled with approximate display colours,
// and the locus itself in black.
//
//   cie_diagram_picture <output.bmp> [<width> <height>]
//
// The locus comes from KvMath's CIE 1931 chart. The display colours are sRGB:
// each chromaticity at full brightness, desaturated towards white where it lies
// outside the display's gamut.
#include "kvmath/binning.h"
#include "kvmath/chromaticity.h"

#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr double kAxisMax = 0.9;

using Matrix = std::array<std::array<double, 3>, 3>;
using Vector = std::array<double, 3>;

Vector times(const Matrix& m, const Vector& v) {
    Vector r{};
    for (int i = 0; i < 3; ++i) r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    return r;
}

Matrix inverse(const Matrix& m) {
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Matrix r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
            r[i][j] = (m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1]) / det;
        }
    return r;
}

Vector xyzOf(double x, double y) { return {x / y, 1.0, (1.0 - x - y) / y}; }

// XYZ to linear sRGB, from the primaries and white of the sRGB display
// (IEC 61966-2-1, the ITU-R BT.709 primaries with a D65 white).
Matrix xyzToLinearRgb() {
    const double primaries[3][2] = {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}};
    Matrix p{};
    for (int c = 0; c < 3; ++c) {
        const Vector v = xyzOf(primaries[c][0], primaries[c][1]);
        for (int i = 0; i < 3; ++i) p[i][c] = v[i];
    }
    const Vector scale = times(inverse(p), xyzOf(0.3127, 0.3290));
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 3; ++c) p[i][c] *= scale[c];
    return inverse(p);
}

int encode(double linear) {
    const double c = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
    return std::clamp(static_cast<int>(std::lround(255.0 * c)), 0, 255);
}

QRgb displayColour(const Matrix& toRgb, double x, double y) {
    Vector rgb = times(toRgb, xyzOf(x, y));
    const double lowest = std::min({rgb[0], rgb[1], rgb[2]});
    if (lowest < 0)
        for (double& c : rgb) c -= lowest;
    const double highest = std::max({rgb[0], rgb[1], rgb[2]});
    if (highest <= 0) return qRgb(255, 255, 255);
    return qRgb(encode(rgb[0] / highest), encode(rgb[1] / highest), encode(rgb[2] / highest));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: %s <output.bmp> [<width> <height>]\n", argv[0]);
        return 2;
    }
    const int width = argc == 4 ? std::atoi(argv[2]) : 450;
    const int height = argc == 4 ? std::atoi(argv[3]) : 450;
    if (width < 10 || height < 10 || width > 10000 || height > 10000) {
        std::fprintf(stderr, "%s: the picture must be 10 to 10000 pixels each way\n", argv[0]);
        return 2;
    }

    float lx[CIE1931_CHART_POINTS], ly[CIE1931_CHART_POINTS];
    typ_wlinfo range{};
    if (GetCIEUCSChartData(0, lx, ly, &range) != 1) {
        std::fprintf(stderr, "%s: the CIE 1931 chart is not available\n", argv[0]);
        return 1;
    }
    std::vector<float> polygon;
    QPolygonF locus;
    for (int i = 0; i < CIE1931_CHART_POINTS; ++i) {
        polygon.push_back(lx[i]);
        polygon.push_back(ly[i]);
        locus << QPointF(lx[i] / kAxisMax * width, height - ly[i] / kAxisMax * height);
    }

    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    const Matrix toRgb = xyzToLinearRgb();
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            const double x = kAxisMax * (column + 0.5) / width;
            const double y = kAxisMax * (height - row - 0.5) / height;
            if (PointInPolygon(polygon.data(), CIE1931_CHART_POINTS, static_cast<float>(x), static_cast<float>(y)))
                image.setPixel(column, row, displayColour(toRgb, x, y));
        }

    QPainter painter(&image);
    painter.setPen(QPen(QColor(200, 200, 200), 1));
    for (int i = 1; i < 9; ++i) {
        const double px = i * 0.1 / kAxisMax * width, py = height - i * 0.1 / kAxisMax * height;
        painter.drawLine(QPointF(px, 0), QPointF(px, height));
        painter.drawLine(QPointF(0, py), QPointF(width, py));
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1.5));
    painter.drawPolygon(locus);
    painter.end();

    if (!image.save(QString::fromLocal8Bit(argv[1]), "BMP")) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
