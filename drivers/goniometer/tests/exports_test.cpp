/*
 * Loads the goniometer shared library named by the GONIOMETER_SO environment variable and checks
 * its symbol table. Every flat function of the driver's C interface must resolve by its plain name
 * through dlsym. Two C++-mangled internals must not resolve.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(GoniometerExports, EveryFlatFunctionByNameInternalsHidden) {
    // The path comes from the environment so the test runs against whichever build produced the
    // library. Without it, the ASSERT stops the test before dlopen is reached.
    const char* path = std::getenv("GONIOMETER_SO");
    ASSERT_NE(path, nullptr);
    // RTLD_NOW binds every undefined reference at load time. An unresolved dependency therefore
    // fails here, with dlerror's text, rather than at a later call.
    void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    // Each name gets its own EXPECT, so one missing export does not hide the others. The streamed
    // name shows which symbol failed.
    for (const char* name :
         {"IndexerInitializeVariables", "IndexerEstablishComm", "IndexerCloseComm", "IndexerOnLineStatus",
          "IndexerSetDemoMode", "IndexerGetDemoMode", "IndexerLastCOMMError", "TessaryDLLExist", "SendCom", "GetCom",
          "SetSendCommToFile", "IndexerSelectMotor", "IndexerSetAbsPos", "IndexerZero", "IndexerGetAbsPos",
          "IndexerGetLastAbsPosition", "IndexerGetLastCorrectedAbsPosition", "IndexerGetEncoderPosition",
          "IndexerBusy", "Indexer_DigInput", "IndexerSetOutput", "IndexerGetMotorSpeed", "IndexerSetMotorSpeed",
          "IndexerSetMotorAcceleration", "IndexerSetMotorDeAcceleration", "IndexerSetHardLimit", "IndexerStop",
          "IndexerMovePreIssueCommand", "IndexerMove", "IndexerHome", "IndexerMoveAll", "IndexerInitialize",
          "IndexerMoveOAP", "IndexerMoveOAP2", "IndexerMoveOAPPreIssueCommand", "IndexerMoveOAPHome",
          "IndexerMoveOAPHome2", "IndexerSetOAPVariables", "IndexerGetOAPMinMaxAngle", "CalcOAPAngle",
          "IndexerOAPDistanceToMove", "IndexerSetOAPVirtualOffset", "IndexerGetOAPVirtualOffset",
          "IndexerSetMotorGearing", "IndexerGetMotorGearing", "IndexerSetDelay", "OAP5thAxisPutOnLine",
          "OAP5thAxisPutOffLine", "OAP5thAxisGetOnLine", "OAP5thAxisSetDemoMode", "OAP5thAxisGetDemoMode",
          "OAP5thAxisSetAvailable", "OAP5thAxisGetAvailable", "OAP5thAxisSetAddress", "OAP5thAxisSetMotorSpeed",
          "OAP5thAxisSetHomeMotorSpeed", "OAP5thAxisSetMotorCurrent", "OAP5thAxisSetMotorHoldCurrent",
          "OAP5thAxisSetLeadScrewThreadsPerInch", "OAP5thAxisSetAbsPositionPerRev", "OAP5thAxisSetGainFactor",
          "OAP5thAxisSetVirtualHomeOffset", "OAP5thAxisGetVirtualHomeOffset", "OAP5thAxisQueryFirmware",
          "OAP5thAxisInitialize", "OAP5thAxisGetAbsolutePosition", "OAP5thAxisGetEncoderPosition",
          "OAP5thAxisGetInputs", "OAP5thAxisMoveAbsolute", "OAP5thAxisSetAbsPosition", "OAP5thAxisTerminate",
          "OAP5thAxisMoveLinearDistance", "OAP5thAxisMoveDone", "OAP5thAxisSendHome", "OAP5thAxisLinearDispCalc",
          "OAP5thAxisLastComSentMessage", "OAP5thAxisLastComReceivedMessage"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    // The codecs and the transport stay inside.
    for (const char* name : {"_ZN10goniometer7indexer11SelectMotorEi", "_ZN10goniometer11IndexerLineEv"})
        EXPECT_EQ(dlsym(lib, name), nullptr) << name;
    // The addresses from dlsym are only compared, never called, so closing the handle afterwards
    // leaves nothing dangling.
    dlclose(lib);
}

}  // namespace
