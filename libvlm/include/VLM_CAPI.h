/*
 * The Velmor runtime's client API.
 *
 * Programs never link against the runtime: they compile the loader (libvlm/src) in, and the
 * loader finds, verifies and loads LibVLMRT64_1.so at vlm_Initialize, then forwards every call
 * below through its function table. The runtime library exports exactly these names with these
 * signatures.
 *
 * Conventions: a vlmResult is 0 on success and negative on failure; vlmBool is one byte, non-zero
 * for true. Every property accessor takes a session handle that may be null (the property is then
 * the runtime's global one).
 */
#ifndef VLM_CAPI_H
#define VLM_CAPI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// GCC and Clang default visibility: the runtime's shared object keeps these names in its dynamic
// symbol table even when built with hidden visibility, so the loader can bind them by name.
#define VLM_EXPORT __attribute__((visibility("default")))

// These are the four parts of the SDK version this header describes; vlm_ReportClientInfo has
// parameters of the same four names, productVersion through patchVersion.
#define VLM_PRODUCT_VERSION 1
#define VLM_MAJOR_VERSION 1
#define VLM_MINOR_VERSION 13
#define VLM_PATCH_VERSION 0

// A failure is any negative value, so callers test result < 0 rather than comparing against one
// code; the Set accessors return a vlmBool instead and report through its truth.
typedef int32_t vlmResult;
// A plain char: since any non-zero byte means true, a returned value is tested against vlmFalse,
// not compared with vlmTrue.
typedef char vlmBool;
#define vlmFalse 0
#define vlmTrue 1

/* Results the loader itself produces. */
enum {
  // vlmSuccess is the only non-negative code here; all the others fail the result < 0 test.
  vlmSuccess = 0,
  vlmError_NotInitialized = -1004,  /* a forwarder whose runtime function is not bound */
  vlmError_InitializeFailed = -3000,
  vlmError_LibLoad = -3001,
  vlmError_LibSymbols = -3002,      /* also: vlm_Lookup does not know the name */
  vlmError_LibSignCheck = -3021,
  vlmError_LibPath = -3022,
  vlmError_LibMissingExport = -3023,
  vlmError_ServiceConnection = -3011,
  vlmError_Unsupported = -1009,
  vlmError_InvalidParameter = -1005,
  vlmError_InvalidSession = -1006,
  vlmError_DisplayLost = -6000
};

/* vlmInitParams.Flags */
enum {
  // Single bits combined with OR: Debug|Invisible is 0x11, Debug|MixedRendering is 0x21.
  vlmInit_Debug = 0x00000001,
  vlmInit_RequestVersion = 0x00000004, /* RequestedMinorVersion is meaningful */
  vlmInit_Invisible = 0x00000010,      /* a tool that shows nothing in the headset */
  vlmInit_MixedRendering = 0x00000020
};

// userData has the same integer type as vlmInitParams.UserData.
typedef void (*vlmLogCallback)(uintptr_t userData, int level, const char* message);

/* 32 bytes. The loader reads and changes Flags and RequestedMinorVersion only. */
typedef struct vlmInitParams {
  // On a 64-bit target the members sit at offsets 0, 4, 8, 16, 24 and 28, so the pointer and the
  // uintptr_t are 8-aligned and Reserved brings the total to the stated 32.
  uint32_t Flags;
  uint32_t RequestedMinorVersion;
  vlmLogCallback LogCallback;
  uintptr_t UserData;
  uint32_t ConnectionTimeoutMS;
  uint32_t Reserved;
} vlmInitParams;

/* 516 bytes: the calling thread's last error. */
typedef struct vlmErrorInfo {
  // 4 bytes of Result plus 512 of text make the stated 516; char needs no alignment, so nothing
  // pads.
  vlmResult Result;
  // The buffer lives inside the struct, so the caller owns its storage and hands
  // vlm_GetLastErrorInfo a pointer.
  char ErrorString[512];
} vlmErrorInfo;

// 8 bytes, an unsigned low half and a signed high half; vlm_Create returns one through outLuid.
typedef struct vlmGraphicsLuid {
  uint32_t LowPart;
  int32_t HighPart;
} vlmGraphicsLuid;

// Opaque handles: each points to a struct this header never defines, so callers can only store,
// compare and pass them back, and can never look inside or size them.
typedef struct vlmSessionData* vlmSession;
typedef struct vlmTextureSwapChainData* vlmTextureSwapChain;
typedef struct vlmMirrorTextureData* vlmMirrorTexture;

typedef struct vlmVector2i { int32_t x, y; } vlmVector2i;
typedef struct vlmSizei { int32_t w, h; } vlmSizei;
typedef struct vlmRecti { vlmVector2i Pos; vlmSizei Size; } vlmRecti;
typedef struct vlmVector2f { float x, y; } vlmVector2f;
typedef struct vlmVector3f { float x, y, z; } vlmVector3f;
typedef struct vlmQuatf { float x, y, z, w; } vlmQuatf;
// A 16-byte quaternion then a 12-byte position: 28 bytes with 4-byte alignment.
typedef struct vlmPosef { vlmQuatf Orientation; vlmVector3f Position; } vlmPosef;
// 52 bytes of pose and the two velocities, then 4 bytes of padding so TimeInSeconds is 8-aligned
// on common 64-bit ABIs, 64 bytes in all.
typedef struct vlmPoseStatef {
  vlmPosef ThePose;
  vlmVector3f AngularVelocity;
  vlmVector3f LinearVelocity;
  double TimeInSeconds;
} vlmPoseStatef;
typedef struct vlmFovPort { float UpTan, DownTan, LeftTan, RightTan; } vlmFovPort;
// 16 bytes laid out as 4 + 2 + 2 + 8; the DX buffer getters take one by value as iid.
typedef struct vlmGuid { uint32_t Data1; uint16_t Data2, Data3; uint8_t Data4[8]; } vlmGuid;

// vlmEye_Count is 2 and sizes every per-eye array below, so indexing with vlmEye_Left or
// vlmEye_Right stays in bounds and a loop runs up to vlmEye_Count.
typedef enum vlmEyeType { vlmEye_Left = 0, vlmEye_Right = 1, vlmEye_Count = 2 } vlmEyeType;
typedef enum vlmTrackingOrigin { vlmTrackingOrigin_EyeLevel = 0, vlmTrackingOrigin_FloorLevel = 1 } vlmTrackingOrigin;
// Grasp is LGrasp|RGrasp (1|2 = 3), so these values work as a two-bit mask, with Grasp meaning
// both bits.
typedef enum vlmControllerType {
  vlmControllerType_None = 0,
  vlmControllerType_LGrasp = 1,
  vlmControllerType_RGrasp = 2,
  vlmControllerType_Grasp = 3
} vlmControllerType;
// These are distinct bits 1, 2 and 4, so vlm_TestBoundary's deviceBitmask can combine them,
// HMD|LGrasp being 3; vlm_GetDevicePoses takes an array of them instead.
typedef enum vlmTrackedDeviceType {
  vlmTrackedDevice_HMD = 1,
  vlmTrackedDevice_LGrasp = 2,
  vlmTrackedDevice_RGrasp = 4
} vlmTrackedDeviceType;
typedef enum vlmBoundaryType { vlmBoundary_Outer = 1, vlmBoundary_PlayArea = 256 } vlmBoundaryType;

// Returned by value from vlm_GetHmdDesc, 208 bytes: 4 of Type, 64 for each name, 8 of Resolution,
// 4 of refresh rate and 32 for each pair of 16-byte vlmFovPort values; the names are arrays inside
// it, so nothing needs freeing.
typedef struct vlmHmdDesc {
  int32_t Type;
  char ProductName[64];
  char Manufacturer[64];
  vlmSizei Resolution;
  float DisplayRefreshRate;
  vlmFovPort DefaultEyeFov[vlmEye_Count];
  vlmFovPort MaxEyeFov[vlmEye_Count];
} vlmHmdDesc;

typedef struct vlmTrackerDesc {
  float FrustumHFovInRadians, FrustumVFovInRadians, FrustumNearZInMeters, FrustumFarZInMeters;
} vlmTrackerDesc;

typedef struct vlmTrackerPose {
  uint32_t TrackerFlags;
  vlmPosef Pose;
  vlmPosef LeveledPose;
} vlmTrackerPose;

typedef struct vlmTrackingState {
  vlmPoseStatef HeadPose;
  uint32_t StatusFlags;
  vlmPoseStatef HandPoses[2];
  uint32_t HandStatusFlags[2];
  vlmPosef CalibratedOrigin;
} vlmTrackingState;

typedef struct vlmSensorData {
  vlmVector3f Accelerometer, Gyro, Magnetometer;
  float Temperature;
  float TimeInSeconds;
} vlmSensorData;

typedef struct vlmInputState {
  double TimeInSeconds;
  uint32_t Buttons;
  uint32_t Touches;
  float IndexTrigger[2];
  float HandTrigger[2];
  vlmVector2f Thumbstick[2];
  vlmControllerType ControllerType;
} vlmInputState;

/* The six flags the runtime returns to an application every frame. */
typedef struct vlmSessionStatus {
  vlmBool IsVisible;
  vlmBool HmdPresent;
  vlmBool HmdMounted;
  vlmBool DisplayLost;
  vlmBool ShouldQuit;
  vlmBool ShouldRecenter;
} vlmSessionStatus;

// Returned by value from vlm_GetRenderDesc for the eye and field of view passed in.
typedef struct vlmEyeRenderDesc {
  vlmEyeType Eye;
  vlmFovPort Fov;
  vlmRecti DistortedViewport;
  vlmVector2f PixelsPerTanAngleAtCenter;
  vlmPosef HmdToEyePose; /* Position.x is -IAD/2 for the left eye, +IAD/2 for the right */
} vlmEyeRenderDesc;

typedef struct vlmViewScaleDesc {
  vlmPosef HmdToEyePose[vlmEye_Count];
  float HmdSpaceToWorldScaleInMeters;
} vlmViewScaleDesc;

// Stored in vlmLayerHeader.Type, where it names the struct behind the header.
typedef enum vlmLayerType { vlmLayerType_Disabled = 0, vlmLayerType_EyeFov = 1, vlmLayerType_Quad = 3 } vlmLayerType;

/* vlmLayerHeader.Flags */
enum {
  // Bits of vlmLayerHeader.Flags, combined with OR: HighQuality|HeadLocked is 0x05.
  vlmLayerFlag_HighQuality = 0x01,
  vlmLayerFlag_TextureOriginAtBottomLeft = 0x02,
  vlmLayerFlag_HeadLocked = 0x04
};

// First member of vlmLayerEyeFov, so C lets a pointer to the whole layer convert to a pointer to
// its header; vlm_SubmitFrame's layerPtrList holds such pointers, and Type tells which struct each
// one begins.
typedef struct vlmLayerHeader {
  vlmLayerType Type;
  uint32_t Flags;
} vlmLayerHeader;

typedef struct vlmLayerEyeFov {
  vlmLayerHeader Header;
  vlmTextureSwapChain ColorTexture[vlmEye_Count];
  vlmRecti Viewport[vlmEye_Count];
  vlmFovPort Fov[vlmEye_Count];
  vlmPosef RenderPose[vlmEye_Count];
  double SensorSampleTime;
} vlmLayerEyeFov;

// Seven 32-bit fields take 28 bytes and StaticImage one byte at 28; three padding bytes then put
// MiscFlags at 32 and BindFlags at 36, 40 bytes in all. Both swap-chain creators take it by
// pointer, and vlm_GetTextureSwapChainDesc fills it.
typedef struct vlmTextureSwapChainDesc {
  int32_t Type;
  int32_t Format;
  int32_t ArraySize;
  int32_t Width;
  int32_t Height;
  int32_t MipLevels;
  int32_t SampleCount;
  vlmBool StaticImage;
  uint32_t MiscFlags;
  uint32_t BindFlags;
} vlmTextureSwapChainDesc;

// 16 bytes of 32-bit fields, taken by pointer by both mirror-texture creators.
typedef struct vlmMirrorTextureDesc {
  int32_t Format;
  int32_t Width;
  int32_t Height;
  uint32_t MiscFlags;
} vlmMirrorTextureDesc;

typedef struct vlmHapticsDesc {
  int32_t SampleRateHz;
  int32_t SampleSizeInBytes;
  int32_t QueueMinSizeToAvoidStarvation;
  int32_t SubmitMinSamples;
  int32_t SubmitMaxSamples;
  int32_t SubmitOptimalSamples;
} vlmHapticsDesc;

typedef struct vlmHapticsBuffer {
  const void* Samples;
  int32_t SamplesCount;
  int32_t SubmitMode;
} vlmHapticsBuffer;

typedef struct vlmHapticsPlaybackState {
  int32_t RemainingQueueSpace;
  int32_t SamplesQueued;
} vlmHapticsPlaybackState;

// IsTriggering is one byte followed by three of padding, then 4 + 12 + 12 bytes of float and
// vectors, 32 in all; both boundary tests fill it through their out pointer.
typedef struct vlmBoundaryTestResult {
  vlmBool IsTriggering;
  float ClosestDistance;
  vlmVector3f ClosestPoint;
  vlmVector3f ClosestPointNormal;
} vlmBoundaryTestResult;

typedef struct vlmBoundaryLookAndFeel {
  float Color[4];
} vlmBoundaryLookAndFeel;

// Each one-byte vlmBool is followed by padding, so the fields sit at offsets 0, 4, 8 and 12 and
// the struct rounds up to 16 bytes.
typedef struct vlmPerfStats {
  int32_t FrameStatsCount;
  vlmBool AnyFrameStatsDropped;
  float AdaptiveGpuPerformanceScale;
  vlmBool AswIsAvailable;
} vlmPerfStats;

/* The export list (the loader binds these names, in this order). */
VLM_EXPORT vlmResult vlm_Initialize(const vlmInitParams* params);
VLM_EXPORT void vlm_Shutdown(void);
VLM_EXPORT const char* vlm_GetVersionString(void);
// The error is the calling thread's, so it has to be read on the thread whose call failed.
VLM_EXPORT void vlm_GetLastErrorInfo(vlmErrorInfo* errorInfo);
VLM_EXPORT vlmHmdDesc vlm_GetHmdDesc(vlmSession session);
VLM_EXPORT unsigned int vlm_GetTrackerCount(vlmSession session);
VLM_EXPORT vlmTrackerDesc vlm_GetTrackerDesc(vlmSession session, unsigned int trackerIndex);
// The session handle and the adapter LUID both come back through pointers; the return value is
// only the status.
VLM_EXPORT vlmResult vlm_Create(vlmSession* outSession, vlmGraphicsLuid* outLuid);
VLM_EXPORT void vlm_Destroy(vlmSession session);
VLM_EXPORT vlmResult vlm_GetSessionStatus(vlmSession session, vlmSessionStatus* outStatus);
VLM_EXPORT vlmResult vlm_SetTrackingOriginType(vlmSession session, vlmTrackingOrigin origin);
VLM_EXPORT vlmTrackingOrigin vlm_GetTrackingOriginType(vlmSession session);
VLM_EXPORT vlmResult vlm_RecenterTrackingOrigin(vlmSession session);
VLM_EXPORT vlmResult vlm_SpecifyTrackingOrigin(vlmSession session, vlmPosef originPose);
VLM_EXPORT void vlm_ClearShouldRecenterFlag(vlmSession session);
VLM_EXPORT vlmTrackingState vlm_GetTrackingState(vlmSession session, double absTime, vlmBool latencyMarker);
VLM_EXPORT vlmTrackerPose vlm_GetTrackerPose(vlmSession session, unsigned int trackerIndex);
VLM_EXPORT vlmResult vlm_GetInputState(vlmSession session, vlmControllerType controllerType, vlmInputState* inputState);
VLM_EXPORT unsigned int vlm_GetConnectedControllerTypes(vlmSession session);
VLM_EXPORT vlmSizei vlm_GetFovTextureSize(vlmSession session, vlmEyeType eye, vlmFovPort fov, float pixelsPerDisplayPixel);
// layerPtrList is an array of layerCount header pointers; frameIndex is the same long long that
// vlm_GetPredictedDisplayTime takes.
VLM_EXPORT vlmResult vlm_SubmitFrame(vlmSession session, long long frameIndex, const vlmViewScaleDesc* viewScaleDesc,
                                     vlmLayerHeader const* const* layerPtrList, unsigned int layerCount);
VLM_EXPORT vlmEyeRenderDesc vlm_GetRenderDesc(vlmSession session, vlmEyeType eyeType, vlmFovPort fov);
VLM_EXPORT double vlm_GetPredictedDisplayTime(vlmSession session, long long frameIndex);
VLM_EXPORT double vlm_GetTimeInSeconds(void);
VLM_EXPORT vlmBool vlm_GetBool(vlmSession session, const char* propertyName, vlmBool defaultVal);
VLM_EXPORT vlmBool vlm_SetBool(vlmSession session, const char* propertyName, vlmBool value);
VLM_EXPORT int vlm_GetInt(vlmSession session, const char* propertyName, int defaultVal);
VLM_EXPORT vlmBool vlm_SetInt(vlmSession session, const char* propertyName, int value);
VLM_EXPORT float vlm_GetFloat(vlmSession session, const char* propertyName, float defaultVal);
VLM_EXPORT vlmBool vlm_SetFloat(vlmSession session, const char* propertyName, float value);
// values is a caller array of valuesCapacity floats; the return is an unsigned count, not a
// vlmResult.
VLM_EXPORT unsigned int vlm_GetFloatArray(vlmSession session, const char* propertyName, float values[],
                                          unsigned int valuesCapacity);
VLM_EXPORT vlmBool vlm_SetFloatArray(vlmSession session, const char* propertyName, const float values[],
                                     unsigned int valuesSize);
VLM_EXPORT const char* vlm_GetString(vlmSession session, const char* propertyName, const char* defaultVal);
VLM_EXPORT vlmBool vlm_SetString(vlmSession session, const char* propertyName, const char* value);
VLM_EXPORT int vlm_TraceMessage(int level, const char* message);
/* identity: lines "EngineName: ...", "EngineVersion: ...", "EnginePluginName: ...", "EnginePluginVersion: ..." */
VLM_EXPORT vlmResult vlm_IdentifyClient(const char* identity);
// The GL variants give texture names as unsigned int through outTexId, where the DX variants below
// give an interface pointer chosen by a vlmGuid iid.
VLM_EXPORT vlmResult vlm_CreateTextureSwapChainGL(vlmSession session, const vlmTextureSwapChainDesc* desc,
                                                  vlmTextureSwapChain* outTextureSwapChain);
VLM_EXPORT vlmResult vlm_CreateMirrorTextureGL(vlmSession session, const vlmMirrorTextureDesc* desc,
                                               vlmMirrorTexture* outMirrorTexture);
VLM_EXPORT vlmResult vlm_GetTextureSwapChainBufferGL(vlmSession session, vlmTextureSwapChain chain, int index,
                                                     unsigned int* outTexId);
VLM_EXPORT vlmResult vlm_GetMirrorTextureBufferGL(vlmSession session, vlmMirrorTexture mirror, unsigned int* outTexId);
// The length and current index come back as int, the type the buffer getters take as index.
VLM_EXPORT vlmResult vlm_GetTextureSwapChainLength(vlmSession session, vlmTextureSwapChain chain, int* outLength);
VLM_EXPORT vlmResult vlm_GetTextureSwapChainCurrentIndex(vlmSession session, vlmTextureSwapChain chain, int* outIndex);
VLM_EXPORT vlmResult vlm_GetTextureSwapChainDesc(vlmSession session, vlmTextureSwapChain chain,
                                                 vlmTextureSwapChainDesc* outDesc);
VLM_EXPORT vlmResult vlm_CommitTextureSwapChain(vlmSession session, vlmTextureSwapChain chain);
// The destroy functions return void, so they report no failure.
VLM_EXPORT void vlm_DestroyTextureSwapChain(vlmSession session, vlmTextureSwapChain chain);
VLM_EXPORT void vlm_DestroyMirrorTexture(vlmSession session, vlmMirrorTexture mirror);
/* Binds an internal entry point: writes the function's address into *slot, or answers -3002. */
VLM_EXPORT vlmResult vlm_Lookup(const char* name, void** slot);
VLM_EXPORT vlmHapticsDesc vlm_GetGraspHapticsDesc(vlmSession session, vlmControllerType controllerType);
VLM_EXPORT vlmResult vlm_SetControllerVibration(vlmSession session, vlmControllerType controllerType, float frequency,
                                                float amplitude);
VLM_EXPORT vlmResult vlm_SubmitControllerVibration(vlmSession session, vlmControllerType controllerType,
                                                   const vlmHapticsBuffer* buffer);
VLM_EXPORT vlmResult vlm_GetControllerVibrationState(vlmSession session, vlmControllerType controllerType,
                                                     vlmHapticsPlaybackState* outState);
VLM_EXPORT vlmResult vlm_TestBoundary(vlmSession session, vlmTrackedDeviceType deviceBitmask,
                                      vlmBoundaryType boundaryType, vlmBoundaryTestResult* outTestResult);
VLM_EXPORT vlmResult vlm_TestBoundaryPoint(vlmSession session, const vlmVector3f* point, vlmBoundaryType singleBoundaryType,
                                           vlmBoundaryTestResult* outTestResult);
VLM_EXPORT vlmResult vlm_SetBoundaryLookAndFeel(vlmSession session, const vlmBoundaryLookAndFeel* lookAndFeel);
VLM_EXPORT vlmResult vlm_ResetBoundaryLookAndFeel(vlmSession session);
VLM_EXPORT vlmResult vlm_GetBoundaryGeometry(vlmSession session, vlmBoundaryType boundaryType,
                                             vlmVector3f* outFloorPoints, int* outFloorPointsCount);
VLM_EXPORT vlmResult vlm_GetBoundaryDimensions(vlmSession session, vlmBoundaryType boundaryType,
                                               vlmVector3f* outDimensions);
VLM_EXPORT vlmResult vlm_GetBoundaryVisible(vlmSession session, vlmBool* outIsVisible);
VLM_EXPORT vlmResult vlm_RequestBoundaryVisible(vlmSession session, vlmBool visible);
VLM_EXPORT vlmResult vlm_GetPerfStats(vlmSession session, vlmPerfStats* outStats);
VLM_EXPORT vlmResult vlm_ResetPerfStats(vlmSession session);
VLM_EXPORT vlmResult vlm_CreateTextureSwapChainDX(vlmSession session, void* d3dPtr, const vlmTextureSwapChainDesc* desc,
                                                  vlmTextureSwapChain* outTextureSwapChain);
VLM_EXPORT vlmResult vlm_CreateMirrorTextureDX(vlmSession session, void* d3dPtr, const vlmMirrorTextureDesc* desc,
                                               vlmMirrorTexture* outMirrorTexture);
VLM_EXPORT vlmResult vlm_GetTextureSwapChainBufferDX(vlmSession session, vlmTextureSwapChain chain, int index,
                                                     vlmGuid iid, void** outBuffer);
VLM_EXPORT vlmResult vlm_GetMirrorTextureBufferDX(vlmSession session, vlmMirrorTexture mirror, vlmGuid iid,
                                                  void** outBuffer);
VLM_EXPORT vlmResult vlm_GetAudioDeviceOutWaveId(unsigned int* deviceOutId);
VLM_EXPORT vlmResult vlm_GetAudioDeviceInWaveId(unsigned int* deviceInId);
/* The buffer holds 128 characters. */
VLM_EXPORT vlmResult vlm_GetAudioDeviceOutGuidStr(char deviceOutStrBuffer[128]);
VLM_EXPORT vlmResult vlm_GetAudioDeviceOutGuid(vlmGuid* deviceOutGuid);
// Like the out variant this takes a 128-character buffer, and the [128] is not enforced: C turns
// an array parameter into a plain char*, so the caller's buffer has to be that long.
VLM_EXPORT vlmResult vlm_GetAudioDeviceInGuidStr(char deviceInStrBuffer[128]);
VLM_EXPORT vlmResult vlm_GetAudioDeviceInGuid(vlmGuid* deviceInGuid);
VLM_EXPORT unsigned int vlm_GetEnabledCaps(vlmSession session);
VLM_EXPORT void vlm_SetEnabledCaps(vlmSession session, unsigned int capsBits);
VLM_EXPORT unsigned int vlm_GetTrackingCaps(vlmSession session);
VLM_EXPORT vlmResult vlm_ConfigureTracking(vlmSession session, unsigned int requestedTrackingCaps,
                                           unsigned int requiredTrackingCaps);
VLM_EXPORT vlmTrackingState vlm_GetTrackingStateWithSensorData(vlmSession session, double absTime,
                                                               vlmBool latencyMarker, vlmSensorData* sensorData);
VLM_EXPORT vlmResult vlm_GetDevicePoses(vlmSession session, vlmTrackedDeviceType* deviceTypes, int deviceCount,
                                        double absTime, vlmPoseStatef* outDevicePoses);

/* Optional export, not in the table: the loader reports the tool's build and SDK version with it. */
VLM_EXPORT void vlm_ReportClientInfo(uint32_t compilerVersion, uint32_t productVersion, uint32_t majorVersion,
                                     uint32_t minorVersion, uint32_t patchVersion, uint32_t buildNumber);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif /* VLM_CAPI_H */
