/*
 * Keeps a session's calls in an ordered map behind one mutex. A share that leaves the map is first
 * swapped into a local declared ahead of the guard; locals are destroyed in reverse order, so the
 * lock is already free when a last share runs the call's destructor.
 */
#include "CallTable.h"

namespace halv {

void CallTable::add(const CallBase& id, boost::shared_ptr<Call> call) {
  boost::shared_ptr<Call> replaced;  // released outside the lock
  std::lock_guard<std::mutex> guard(lock);
  boost::shared_ptr<Call>& entry = calls[id];
  // The swap leaves entry empty, so the assignment below releases no call while the lock is held.
  replaced.swap(entry);
  entry = std::move(call);
}

void CallTable::remove(const CallBase& id) {
  boost::shared_ptr<Call> dropped;  // released outside the lock
  std::lock_guard<std::mutex> guard(lock);
  auto it = calls.find(id);
  if (it == calls.end()) return;
  dropped.swap(it->second);
  calls.erase(it);
}

boost::shared_ptr<Call> CallTable::find(const CallBase& id) {
  std::lock_guard<std::mutex> guard(lock);
  auto it = calls.find(id);
  return it == calls.end() ? boost::shared_ptr<Call>() : it->second;
}

std::size_t CallTable::size() {
  std::lock_guard<std::mutex> guard(lock);
  return calls.size();
}

std::vector<boost::shared_ptr<Call>> CallTable::snapshot() {
  std::vector<boost::shared_ptr<Call>> shares;
  std::lock_guard<std::mutex> guard(lock);
  shares.reserve(calls.size());
  for (const auto& entry : calls) shares.push_back(entry.second);
  return shares;
}

void CallTable::clear() {
  std::map<CallBase, boost::shared_ptr<Call>> dropped;  // released outside the lock
  {
    std::lock_guard<std::mutex> guard(lock);
    dropped.swap(calls);
  }
}

}  // namespace halv
