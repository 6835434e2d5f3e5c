// The library the signature suite signs and loads: one export, to show it was loaded and bound.
extern "C" __declspec(dllexport) int vlm_test_library_answer() { return 42; }
