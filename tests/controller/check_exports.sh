#!/usr/bin/env bash
# The shared library exports createHalvane(HalvaneNotify*) and nothing else,
# and needs the trace library, the media adapter and ACE at load time.
set -u
lib=$1
fail=0
exports=$(nm -D --defined-only "$lib" | awk '{print $3}' | sort)
if [ "$exports" != "_Z13createHalvaneP13HalvaneNotify" ]; then
  echo "unexpected exports:"; echo "$exports"; fail=1
fi
[ "$(nm -DC --defined-only "$lib" | awk '{$1=$2=""; print substr($0,3)}')" = "createHalvane(HalvaneNotify*)" ] || { echo "demangled export differs"; fail=1; }
needed=$(readelf -d "$lib" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p')
for want in libFennick.so libQuorrel.so 'libACE'; do
  echo "$needed" | grep -q "^$want" || { echo "does not need $want at load: $needed"; fail=1; }
done
[ $fail -eq 0 ] && echo "exports: createHalvane only; needs Fennick, Quorrel, ACE"
exit $fail
