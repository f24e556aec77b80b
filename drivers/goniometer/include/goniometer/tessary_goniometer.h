#pragma once
// The goniometer's motion controllers over RS-232: the four-axis indexer
// (motors 0..3; motor 0 is the observation-angle positioner, a linear stage, 1..3
// are rotary axes) and the fifth-axis stepper controller. One of each per
// process; the caller serialises calls, which block while they wait.
#include "goniometer/goniometer_api.h"

GONIOMETER_BEGIN_C

// --- the indexer ---
// Position getters report failures as -10002 (bad motor) to -10006, far outside any position.
GONIOMETER_API int IndexerInitializeVariables(void);
// Only the port is used: the line is always 9600 baud, 8 data bits, no parity, one stop bit.
GONIOMETER_API int IndexerEstablishComm(int port, int baud, int dataBits, int parity, int stopBits);
GONIOMETER_API void IndexerCloseComm(void);
GONIOMETER_API int IndexerOnLineStatus(void);
GONIOMETER_API int IndexerSetDemoMode(int on);
GONIOMETER_API int IndexerGetDemoMode(void);
GONIOMETER_API int IndexerLastCOMMError(void);
GONIOMETER_API int TessaryDLLExist(void);
// Switches the command dump of both controllers; returns the flag.
GONIOMETER_API int SetSendCommToFile(int on);
GONIOMETER_API int SendCom(const char* text);
// buffer holds 52 characters; size is not read.
GONIOMETER_API int GetCom(char* buffer, int timeoutS, int size);

GONIOMETER_API int IndexerSelectMotor(int motor);
GONIOMETER_API int IndexerSetAbsPos(int motor, float position);
GONIOMETER_API int IndexerZero(int motor);
GONIOMETER_API float IndexerGetAbsPos(int motor);
GONIOMETER_API float IndexerGetLastAbsPosition(int motor);
GONIOMETER_API float IndexerGetLastCorrectedAbsPosition(int motor);
GONIOMETER_API float IndexerGetEncoderPosition(int motor);
GONIOMETER_API int IndexerBusy(float timeoutS);
GONIOMETER_API int Indexer_DigInput(int motor, int input);
GONIOMETER_API int IndexerSetOutput(int motor, int output, int on);
GONIOMETER_API float IndexerGetMotorSpeed(int motor);
GONIOMETER_API int IndexerSetMotorSpeed(int motor, float speed);
GONIOMETER_API int IndexerSetMotorAcceleration(int motor, float value);
GONIOMETER_API int IndexerSetMotorDeAcceleration(int motor, float value);
GONIOMETER_API int IndexerSetHardLimit(int motor, int on);
GONIOMETER_API int IndexerStop(void);
GONIOMETER_API int IndexerMovePreIssueCommand(int motor, float position);
GONIOMETER_API int IndexerMove(int motor, float position);
GONIOMETER_API int IndexerHome(int motor);
// Motor 0's entry is left multiplied by 10000; an entry of 8.377e17 or more leaves its motor alone.
GONIOMETER_API int IndexerMoveAll(float positions[4]);

// The observation-angle positioner, in OAP units (1 = 10000 indexer units).
GONIOMETER_API int IndexerMoveOAP(float offset);
GONIOMETER_API int IndexerMoveOAP2(float offset);
GONIOMETER_API int IndexerMoveOAPPreIssueCommand(float offset);
GONIOMETER_API int IndexerMoveOAPHome(void);
GONIOMETER_API int IndexerMoveOAPHome2(void);
GONIOMETER_API int IndexerSetOAPVariables(float x0, float x1, float r);
GONIOMETER_API int IndexerGetOAPMinMaxAngle(float* minDeg, float* maxDeg);
GONIOMETER_API float CalcOAPAngle(float r, float h);
GONIOMETER_API float IndexerOAPDistanceToMove(float angleDeg);
GONIOMETER_API void IndexerSetOAPVirtualOffset(float offset);
GONIOMETER_API float IndexerGetOAPVirtualOffset(void);
GONIOMETER_API int IndexerSetMotorGearing(const float gearing[4]);
GONIOMETER_API float IndexerGetMotorGearing(int motor);
GONIOMETER_API int IndexerSetDelay(float seconds);
GONIOMETER_API int IndexerInitialize(int status[4]);

// --- the fifth axis ---
GONIOMETER_API int OAP5thAxisPutOnLine(int port);
GONIOMETER_API void OAP5thAxisPutOffLine(void);
GONIOMETER_API int OAP5thAxisGetOnLine(void);
GONIOMETER_API int OAP5thAxisSetDemoMode(int on);
GONIOMETER_API int OAP5thAxisGetDemoMode(void);
GONIOMETER_API int OAP5thAxisSetAvailable(int available);
GONIOMETER_API int OAP5thAxisGetAvailable(void);
GONIOMETER_API int OAP5thAxisSetAddress(int address);
GONIOMETER_API int OAP5thAxisSetMotorSpeed(int speed);
GONIOMETER_API int OAP5thAxisSetHomeMotorSpeed(int speed);
GONIOMETER_API int OAP5thAxisSetMotorCurrent(int percent);
GONIOMETER_API int OAP5thAxisSetMotorHoldCurrent(int percent);
GONIOMETER_API int OAP5thAxisSetLeadScrewThreadsPerInch(float threadsPerInch);
GONIOMETER_API int OAP5thAxisSetAbsPositionPerRev(int stepsPerRevolution);
GONIOMETER_API float OAP5thAxisSetGainFactor(float gain);
GONIOMETER_API int OAP5thAxisSetVirtualHomeOffset(int steps);
GONIOMETER_API int OAP5thAxisGetVirtualHomeOffset(void);
GONIOMETER_API int OAP5thAxisQueryFirmware(void);
GONIOMETER_API int OAP5thAxisInitialize(void);
GONIOMETER_API int OAP5thAxisGetAbsolutePosition(int* steps);
GONIOMETER_API int OAP5thAxisGetEncoderPosition(int* counts);
GONIOMETER_API int OAP5thAxisGetInputs(int* inputs);
GONIOMETER_API int OAP5thAxisMoveAbsolute(int steps);
GONIOMETER_API int OAP5thAxisSetAbsPosition(int steps);
GONIOMETER_API int OAP5thAxisTerminate(void);
GONIOMETER_API int OAP5thAxisMoveLinearDistance(float metres);
GONIOMETER_API int OAP5thAxisMoveDone(int n);
GONIOMETER_API int OAP5thAxisSendHome(void);
GONIOMETER_API float OAP5thAxisLinearDispCalc(float distance, float angleDeg);
// buffer holds 1000 characters.
GONIOMETER_API void OAP5thAxisLastComSentMessage(char* buffer);
GONIOMETER_API void OAP5thAxisLastComReceivedMessage(char* buffer);

GONIOMETER_END_C
