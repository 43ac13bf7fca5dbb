#pragma once
// Result and reason codes of the signalling client and the controller: plain
// ints, 0 for success, passed up as return values and to callbacks.

namespace halv {

constexpr int ERR_OK = 0;
constexpr int ERR_FAILED = -1;
constexpr int ERR_NULL = -2;
constexpr int ERR_NOT_STARTED = -3;
constexpr int ERR_NOT_SUPPORTED = -5;
constexpr int ERR_CONNECTION = -6;
constexpr int ERR_TOO_SHORT = -8;
constexpr int ERR_LOGIN_WITH_TEXT = -9;  // a login refusal that carries a text
constexpr int ERR_DECODE = -11;
constexpr int ERR_UNKNOWN_CALL = -13;

constexpr int REASON_HANGUP = 2;  // the far end hung up

}  // namespace halv
