#pragma once
// A session's call table: the calls by CallBase (ordered by sessionId, then
// callSeq), each held by one share. createCall and destroyCall change it on
// host threads and the session reads it on the I/O thread, so it has a lock
// of its own, held for the table access alone: no callback ever runs under
// it, and a call whose last share the table held is released outside it.
//
// Threads: any.
#include "Call.h"

#include <boost/shared_ptr.hpp>

#include <map>
#include <mutex>
#include <vector>

namespace halv {

class CallTable {
 public:
  CallTable() = default;
  CallTable(const CallTable&) = delete;
  CallTable& operator=(const CallTable&) = delete;

  // An entry that already has the id is replaced.
  void add(const CallBase& id, boost::shared_ptr<Call> call);
  // An id that is not in the table is no error.
  void remove(const CallBase& id);
  // Empty when no call has exactly that id.
  boost::shared_ptr<Call> find(const CallBase& id);
  std::size_t size();
  // For the close: shares of every call in key order, taken at once, so that
  // callbacks made while walking them may change the table.
  std::vector<boost::shared_ptr<Call>> snapshot();
  // Drops every share (released outside the lock).
  void clear();

 private:
  std::mutex lock;  // guards calls
  std::map<CallBase, boost::shared_ptr<Call>> calls;
};

}  // namespace halv
