#pragma once
// The chromaticity diagram: a window showing the CIE 1931 x, y chromaticity of
// the latest spectrum on a picture of the colour space, with the dominant
// wavelength of that point against a chosen white; point and coordinate
// helpers for any x,y or u',v' canvas; the blackbody-locus tables and the
// dominant-wavelength calculation of the diagram's white points.
#include <cstddef>

// Axis maxima of the diagrams: x, y run 0 to 0.9, u', v' 0 to 0.7.
inline constexpr double kCIEDiagramMax = 0.9;
inline constexpr double kUCSDiagramMax = 0.7;
// Points beyond this coordinate are not drawn.
inline constexpr float kDiagramPlotLimit = 0.85f;
// The file the background picture is read from, in the working folder.
inline constexpr const char* kCIEBackgroundPicture = "CIE1931ColorDiagram.bmp";

// Menu items of the dominant-wavelength white points.
inline constexpr int kDomWLFirstItem = 11;  // "No Illuminant"
inline constexpr int kDomWLCustomItem = 17;

// Panel life and display.
void CIEDiagramShow(int parent, int top, int left);
void CIEDiagramPanelPosition(int top, int left);
void CIEDiagramDisplayAgain();
void CIEDiagramHide();
void CIEDiagramClose();
int GetCIEDiagramHandle();

// Plotting on the diagram.
void CIEDiagramPlotCIEPoint(float x, float y, int size, const char* label);
void CIEDiagramSetDefaultDominantWL(int code);
void CIEPlotClear();

// Helpers for any canvas.
void CIEDiagramPlotPoint(int panel, int canvas, float x, float y, int size, const char* label);
void UCSDiagramPlotPoint(int panel, int canvas, float u, float v, int size, const char* label);
void CIEToGraphCoordinates(int panel, int canvas, float x, float y, int* px, int* py);
void UCSToGraphCoordinates(int panel, int canvas, float u, float v, int* px, int* py);
// Pixels of the diagram canvas to x, y (u', v'); the outputs stay unchanged
// while the diagram is not loaded.
void GraphCoordinatesToCIE(int px, int py, float* x, float* y);
void GraphCoordinatesToUCS(int px, int py, float* u, float* v);
void CIEDiagramPutText(float x, float y, const char* text);
void DrawCIEXYAxis();
void ScaleFactor(float* sx, float* sy);
void CIE1931DiagramAddBorder(int panel, int canvas, int mode);
void DrawCIEBackground();

// The dominant-wavelength result: sample, white and locus point (x, y, z with
// z stored as 0) and the wavelength in nm, negative for a complementary one.
struct DominantWavelengthResult {
    float sample[3];
    float white[3];
    float locus[3];
    float wavelength;
};
static_assert(sizeof(DominantWavelengthResult) == 40);

// White by menu item (11 to 16 the table of the selector, 17 the custom white,
// which may be null: then the calculation is refused with -2); 1, or the
// calculation's negative code.
int DominantWavelengthCalculate(int menuItem, const float* customWhite, const float sample[3]);
void DominantWavelengthGetResults(void* out);
// The white x, y of a menu item 11 to 16; false for any other.
bool DominantWavelengthWhitePoint(int menuItem, float* x, float* y);

// The colour of a Planckian radiator at one temperature.
struct BlackbodyTempCalc {
    float kelvin;
    float XYZ[3];
    float xyz[3];
    float uv[2];
    float uvPrime[2];
};
static_assert(sizeof(BlackbodyTempCalc) == 44);

inline constexpr int kBlackbodyTemperatures = 100;
int BlackbodyLocusInitialize();
int BlackbodyLocusGetNumberTemperatures();
// kind 0 x, y; 1 u, v (CIE 1960); 2 u', v'. Nothing for an index outside 0 to 99.
void BlackbodyLocusGetXYFromArray(int index, int kind, float* temperature, float* a, float* b);
void DrawBlackbodyLocus();
// 1, or the colour calculation's negative code.
int BlackbodySetTempForCalc(float kelvin);
void BlackbodyGetTempCals(void* out);
