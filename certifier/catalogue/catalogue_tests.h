#pragma once

// The twelve tests of the catalogue. Each prints "Starting <name>", runs the application through
// BeginTest ... EndTest and returns EndTest's result (a test that ends before BeginTest returns
// false and records nothing).

namespace TrcValidator {

class Validator;

bool TestSdkVersion(Validator& v);
bool TestVelmorDLLIncludes(Validator& v);
bool TestMismatchedAdapters(Validator& v);
bool TestLaunchIntoVR(Validator& v);
bool TestSubmitFramesWhenVisible(Validator& v);
bool TestSubmitFramesWhenNotVisible(Validator& v);
bool TestResponseToRecenterRequest(Validator& v);
bool TestAppShouldQuit(Validator& v);
bool TestResponseToIadChanges(Validator& v);
bool TestPropertyAccess(Validator& v);
bool ErrorCaptureMode(Validator& v);
bool TestResponseToDisplayLost(Validator& v);

}  // namespace TrcValidator
