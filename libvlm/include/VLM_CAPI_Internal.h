/*
 * Internal runtime entry points (vlmi_*), bound by name through vlm_Lookup after vlm_Initialize.
 *
 * The runtime may or may not offer each of them; an entry point it does not know keeps a stub
 * that answers -3002 (vlmError_LibSymbols). The tools call only the ones declared with their own
 * signature below; the rest are bound so that the runtime sees the same lookups from every tool
 * and share one opaque shape.
 */
#ifndef VLM_CAPI_INTERNAL_H
#define VLM_CAPI_INTERNAL_H

#include "VLM_CAPI.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Switches the service's realtime event stream (TCP 127.0.0.1:31482) on or off for this client. */
typedef vlmResult (*vlmi_EnableRealtimeEventOutputFn)(vlmBool enable);
/* Puts a marker record with the given text into the realtime event stream. */
typedef vlmResult (*vlmi_RealtimeEventMarkerFn)(const char* text);
/* The shape of every internal entry point the tools bind but never call. */
typedef vlmResult (*vlmi_OpaqueFn)(vlmSession session, void* data);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif /* VLM_CAPI_INTERNAL_H */
