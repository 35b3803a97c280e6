// A recorder of what the simulation saw, for tests: it keeps the first `kept` entries and
// only counts the ones after them, so that a long job (every page, every poll) does not grow
// the process with every repeated step.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

// Entries a recorder keeps by default: more than any test's job makes.
const std::size_t kRecorderKept = 65536;

template <class T> class CappedLog {
public:
    explicit CappedLog(std::size_t kept = kRecorderKept) : kept_(kept) {}
    void push(const T& entry) {
        if (entries_.size() < kept_) entries_.push_back(entry);
        else ++dropped_;
    }
    // The first entries since the last clear, in order.
    const std::vector<T>& entries() const { return entries_; }
    // Entries recorded but not kept.
    std::uint64_t dropped() const { return dropped_; }
    std::uint64_t recorded() const { return entries_.size() + dropped_; }
    void clear() {
        entries_.clear();
        dropped_ = 0;
    }

private:
    std::size_t kept_;
    std::vector<T> entries_;
    std::uint64_t dropped_ = 0;
};

}  // namespace sim
