#pragma once
// libMonqar.so: the scanning monochromator over RS-232 (wavelength, shutter,
// reference lamp, detector channel with high voltage, range, DAC offset and
// averaging, system type and its wavelength limits, calibration peaks and
// offsets) and the extraction of its non-linearity table from its EPROM.
// Unless stated, results are 1 for success and 0 off line or for a failed write
// or read; a failed write or read closes the port.
#define MONQAR_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

MONQAR_API int MonqarEstablishComm(int port);
MONQAR_API int MonqarCloseComm(void);
MONQAR_API int MonqarReset(void);
MONQAR_API int MonqarDLLExist(void);
MONQAR_API int MonqarSetSystemType(int type);
MONQAR_API int MonqarGetSystemType(void);
MONQAR_API int MonqarSetWavelength(float nm);
MONQAR_API float MonqarGetWavelength(void);
MONQAR_API int MonqarWavelengthToggle(int nm);
MONQAR_API int MonqarOpenShutter(void);
MONQAR_API int MonqarCloseShutter(void);
MONQAR_API int MonqarRefLampOn(void);
MONQAR_API int MonqarRefLampOff(void);
MONQAR_API int MonqarGetRefLamp(int channel);
MONQAR_API int MonqarSetDetector(int a, int channel);
// The volts sent (300 for a request outside 300..1600); 0 when the check reading failed.
MONQAR_API int MonqarSetHighVoltage(int volts, int check);
MONQAR_API int MonqarGetHighVoltage(int channel);
MONQAR_API int MonqarReadHighVoltage(void);
MONQAR_API int MonqarSetAverages(int n);
MONQAR_API int MonqarGetAverages(int channel);
MONQAR_API int MonqarSetTimeConstSpeed(int channel, int speed);
MONQAR_API int MonqarGetTimeConstSpeed(int channel);
MONQAR_API int MonqarSetDAC(int mode, int value);
MONQAR_API int MonqarGetDAC(int channel);
MONQAR_API int MonqarReadHVDAC(void);
MONQAR_API int MonqarAutoSubtract(void);
MONQAR_API int MonqarNoAutoSubtract(int channel);
MONQAR_API int MonqarSetRange(int mode, int range);
MONQAR_API int MonqarGetRange(int channel);
MONQAR_API int MonqarSetRecordFormat(int format);
MONQAR_API int MonqarSetLinearityCorr(int on);
MONQAR_API int MonqarSetRejFilt(int nm);
MONQAR_API int MonqarSetWLPeaks(const float* peaksNm, int count);
MONQAR_API int MonqarSetWLOffsets(const float* offsetsNm, int count);
// The reading, the instrument's error code (9000000 and above), or 9999001.
MONQAR_API int MonqarReadDetector(void);
MONQAR_API int MonqarSampleByPair1(void);
MONQAR_API int MonqarSampleByPair2(void);
MONQAR_API int MonqarSystemStatus(void);
// A string from malloc: the caller releases it with free(). NULL on failure.
MONQAR_API char* MonqarSystemClock(void);
MONQAR_API char* MonqarSystemParameters(void);
// buffer: at least 301 characters.
MONQAR_API int MonqarSystemParameters2(char* buffer);
MONQAR_API int MonqarGetSettings(void);
MONQAR_API int MonqarDirectWrite(const char* command);
// buffer: at least 100 characters.
MONQAR_API int MonqarDirectRead(char* buffer);
// 0, or 1 port not 1..99 or not opened, 2 type not 1..3, 4 reset failed, 5 EPROM
// not read, 6 file not written.
MONQAR_API int MonqarEPROMEXTRACT(int type, const char* path, int port);

#ifdef __cplusplus
}
#endif
