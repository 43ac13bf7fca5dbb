#pragma once
// Two private network namespaces joined by two veth links, for traffic that
// must never reach the machine's own network (broadcasts):
//
//   library side "halvt<pid>l"            responder side "halvt<pid>r"
//     10.77.0.1/24  <--- veth --->          10.77.0.2/24
//     10.88.0.1/24  <--- veth --->          10.88.0.2/24
//     default route via 10.77.0.2, so that 255.255.255.255 leaves by the first link
//
// Needs root and iproute2. Namespaces are per thread: a thread enters one
// with Enter and leaves it when Enter goes; sockets keep the namespace they
// were made in.
#include <string>

namespace halvtest {

class NetnsPair {
 public:
  // Whether this process can make namespaces; why not otherwise.
  static bool available(std::string* why);

  // Throws std::runtime_error when a step fails (nothing is left behind).
  NetnsPair();
  ~NetnsPair();
  NetnsPair(const NetnsPair&) = delete;
  NetnsPair& operator=(const NetnsPair&) = delete;

  const std::string& libraryName() const { return library; }
  const std::string& responderName() const { return responder; }

  static constexpr const char* kLibraryAddress = "10.77.0.1";
  static constexpr const char* kResponderAddress = "10.77.0.2";
  static constexpr const char* kSecondLibraryAddress = "10.88.0.1";
  static constexpr const char* kSecondResponderAddress = "10.88.0.2";

  // Puts the calling thread into a namespace while it lives.
  class Enter {
   public:
    explicit Enter(const std::string& name);
    ~Enter();
    Enter(const Enter&) = delete;
    Enter& operator=(const Enter&) = delete;

   private:
    int original = -1;
  };

 private:
  void remove();
  std::string library;
  std::string responder;
};

}  // namespace halvtest
