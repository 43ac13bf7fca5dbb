#pragma once
// The frames between the namespace relay (host/, a Linux program) and the
// discovery responder of a Windows test running under Wine in the library's
// namespace. The relay owns the real responder in the responder's namespace
// and hands each request it receives over one TCP connection; the test's
// script answers with the datagrams the relay then sends from port 8089.
//
//   relay -> test   kReady once the connection is taken over, then one
//                   request frame per request received
//   test -> relay   one replies frame per request frame, in order
//
// A frame is a 32-bit length and that many bytes; every integer is
// little-endian. Pure functions, any thread.
#include "DiscoveryResponder.h"

#include <cstdint>
#include <vector>

namespace halvtest {
namespace relay {

constexpr std::uint8_t kReady = 'R';
constexpr std::size_t kLengthBytes = 4;
constexpr std::uint32_t kMaxFrame = 1u << 20;  // far above any discovery datagram

// The body length a frame's first four bytes announce.
std::uint32_t frameLength(const std::uint8_t* lengthBytes);

// Whole frames, length included.
Datagram requestFrame(const DiscoveryRequestSeen& request);
Datagram repliesFrame(const std::vector<Datagram>& replies);

// Bodies (without the length); false when the body is malformed.
bool readRequest(const Datagram& body, DiscoveryRequestSeen* request);
bool readReplies(const Datagram& body, std::vector<Datagram>* replies);

}  // namespace relay
}  // namespace halvtest
