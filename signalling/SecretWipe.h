#pragma once
// Wipes memory that held a secret (a password), with stores the compiler
// may not drop as dead.
#include <cstddef>
#include <string>

namespace halv {

inline void wipeSecret(void* data, std::size_t length) {
  volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
  while (length--) *p++ = 0;
}

inline void wipeSecret(std::string& secret) {
  wipeSecret(&secret[0], secret.size());
  secret.clear();
}

}  // namespace halv
