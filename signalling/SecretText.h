#pragma once
// A secret (the login's password) carried by a posted job to the I/O thread.
// The job and every copy made of it on the way share this one text, so that
// no copy of the secret is left in memory given back; it is wiped once it has
// been used, and at the latest when the last share goes (a job dropped
// unrun).
//
// Threads: made on the posting thread, used and wiped on the I/O thread; one
// thread at a time.
#include "SecretWipe.h"

#include <string>

namespace halv {

class SecretText {
 public:
  explicit SecretText(const std::string& text) : text(text) {}
  ~SecretText() { wipeSecret(text); }
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;

  const std::string& value() const { return text; }
  void wipe() { wipeSecret(text); }

 private:
  std::string text;
};

}  // namespace halv
