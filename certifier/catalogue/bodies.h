#pragma once

// The bodies of the catalogue's twelve tests, one file each, named after what the test checks
// (launch_into_vr.cpp holds TestLaunchIntoVR). The catalogue table (catalogue.cpp) runs each the
// same way: "Starting <name>", the test's preparation if it has
// one, BeginTest, the body, EndTest with the body's verdict.

#include "certifier/catalogue/catalogue.h"

namespace TrcValidator {

class Validator;

bool PrepareSdkVersion(Validator& v);
Verdict TestSdkVersion(Validator& v);
Verdict TestVelmorDLLIncludes(Validator& v);
bool PrepareMismatchedAdapters(Validator& v);
Verdict TestMismatchedAdapters(Validator& v);
Verdict TestLaunchIntoVR(Validator& v);
Verdict TestSubmitFramesWhenVisible(Validator& v);
Verdict TestSubmitFramesWhenNotVisible(Validator& v);
Verdict TestResponseToRecenterRequest(Validator& v);
Verdict TestAppShouldQuit(Validator& v);
Verdict TestResponseToIadChanges(Validator& v);
Verdict TestPropertyAccess(Validator& v);
bool PrepareErrorCaptureMode(Validator& v);
Verdict ErrorCaptureMode(Validator& v);
Verdict TestResponseToDisplayLost(Validator& v);

// The commit counts both frame-submission tests print.
void PrintCommitCounts(const Validator& v);

}  // namespace TrcValidator
