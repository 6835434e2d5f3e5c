#pragma once

#include <string>

namespace IpcTest {

// A server that breaks the rules on purpose (runs until killed; returns only on failure):
//   "scribble-replies" / "scribble-calls": takes the client's rings, accepts it, then writes the
//     garbage of `variant` (see RingGarbage) into every channel's reply / call ring towards it;
//   "bad-rings": offers rings of its own that a client must refuse, as `variant` says:
//     0 unsealed mapping, 1 wrong mapping size, 2 handle index out of range, 3 an event that is
//     not an eventfd, 4 one descriptor named twice;
//   misbehaving servers, for the first client only (later ones get a well-behaved server with
//   "add"); calls are read on channel 0 and each is answered with one integer, 1, 2, ...:
//     "silent": never reads or answers; "late": answers each call kLateReplyMs late;
//     "huge": answers the first call with the first fragment of a 1 GiB reply and nothing more;
//     "bad-index": writes an out-of-range read index into the client's call ring before accepting;
//     "unasked": puts three replies (1001, 1002, 1003) in the reply ring before accepting.
int RunHostilePeer(const std::string& endpoint, const std::string& mode, int variant);

// How late the "late" server answers.
constexpr int kLateReplyMs = 1500;

// Writes garbage pattern `variant` (0..kGarbageVariants-1) into the ring of `size` bytes at `ring`.
constexpr int kGarbageVariants = 8;
void WriteRingGarbage(unsigned char* ring, unsigned size, int variant);

}  // namespace IpcTest
