# HALV_SANITIZER: "" (none), "address" (AddressSanitizer with UBSan),
# "thread" (ThreadSanitizer) or "fuzz" (clang only: libFuzzer coverage with
# AddressSanitizer and UBSan; the fuzz targets in tests/fuzz link the fuzzer).
# Applies to every target of the build.
set(HALV_SANITIZER "" CACHE STRING "Sanitizer: empty, address or thread")
set_property(CACHE HALV_SANITIZER PROPERTY STRINGS "" address thread fuzz)

if(HALV_SANITIZER STREQUAL "address")
  set(_halv_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
elseif(HALV_SANITIZER STREQUAL "thread")
  set(_halv_san -fsanitize=thread -fno-omit-frame-pointer)
elseif(HALV_SANITIZER STREQUAL "fuzz")
  set(_halv_san -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
elseif(NOT HALV_SANITIZER STREQUAL "")
  message(FATAL_ERROR "HALV_SANITIZER must be empty, address, thread or fuzz")
endif()
if(_halv_san)
  add_compile_options(${_halv_san})
  add_link_options(${_halv_san})
endif()
