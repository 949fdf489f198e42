// The rows of a table read directly or ahead on a reader thread.
//
// Both sides wait with hysteresis: the caller, once it found no row, sleeps until half the ring
// is filled (or the reader is done or stuck on its limits, or 10 ms have passed), and the reader,
// once the ring was full, until half of it is free. Waking the other thread for every row would
// cost a futex call and a context switch per row on a busy machine; this way it costs one per half
// ring.
#include "export/row_pipeline.h"

#include <cassert>
#include <chrono>
#include <utility>

#include "platform/odbc/ado.h"

namespace vx {

namespace {
constexpr std::chrono::milliseconds kBatchWait{10};
}  // namespace

bool DirectTableRows::eof() const {
  return source_.Eof();
}

BufferedRow& DirectTableRows::read() {
  row_.read(source_);
  return row_;
}

void DirectTableRows::next() {
  source_.Next();
}

PipelinedTableRows::PipelinedTableRows(const TableEntry& table, TADOQuery& source, Limits limits,
                                       const RowInserter* classifier)
    : source_(source), limits_(limits), classifier_(classifier) {
  assert(limits_.rows >= 2 && limits_.bytes > 0);
  slots_.reserve(limits_.rows);
  for (std::size_t k = 0; k < limits_.rows; ++k) slots_.push_back(std::make_unique<Slot>(table));
  caller_.eof = source_.Eof();
  if (!caller_.eof) readerThread_ = std::thread([this] { readerLoop(); });
}

PipelinedTableRows::~PipelinedTableRows() {
  if (!readerThread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    flags_.stop = true;
  }
  readerWake_.notify_one();
  readerThread_.join();
}

// Both sides' counts are read as they are now: called where the other side waits or under the
// mutex before falling asleep.
bool PipelinedTableRows::readerMayGo() const {
  const std::uint64_t held = reader_.published.load() - caller_.released.load();
  const std::uint64_t bytes = reader_.bytes.load() - caller_.bytes.load();
  return flags_.stop || (held <= limits_.rows / 2 && bytes <= limits_.bytes / 2);
}

bool PipelinedTableRows::callerMayGo() const {
  // While the caller waits, it has taken exactly the rows it released.
  const std::uint64_t waiting = reader_.published.load() - caller_.released.load();
  return waiting > 0 && (flags_.callerWantsAny || waiting >= limits_.rows / 2 ||
                         flags_.readerDone || flags_.readerWaiting);
}

PipelinedTableRows::Slot* PipelinedTableRows::acquireForReader() {
  const std::uint64_t n = reader_.published.load(std::memory_order_relaxed);
  const std::uint64_t bytes = reader_.bytes.load(std::memory_order_relaxed);
  auto full = [&] {
    return n - reader_.releasedSeen >= limits_.rows ||
           bytes - reader_.takenBytesSeen >= limits_.bytes;
  };
  if (full()) {
    reader_.releasedSeen = caller_.released.load(std::memory_order_acquire);
    reader_.takenBytesSeen = caller_.bytes.load(std::memory_order_acquire);
  }
  if (full() && !flags_.stop) {
    std::unique_lock lock(mutex_);
    flags_.readerWaiting = true;
    if (flags_.callerWaiting && callerMayGo()) callerWake_.notify_one();
    readerWake_.wait(lock, [this] { return readerMayGo(); });
    flags_.readerWaiting = false;
    reader_.releasedSeen = caller_.released.load();
    reader_.takenBytesSeen = caller_.bytes.load();
  }
  if (flags_.stop.load(std::memory_order_relaxed)) return nullptr;
  assert(n - reader_.releasedSeen < limits_.rows);
  return slots_[n % slots_.size()].get();
}

void PipelinedTableRows::publish(Slot& slot) {
  assert(&slot == slots_[reader_.published.load(std::memory_order_relaxed) % slots_.size()].get());
  if (slot.last) flags_.readerDone = true;
  reader_.bytes.store(reader_.bytes.load(std::memory_order_relaxed) + slot.bytes,
                      std::memory_order_relaxed);
  // Sequentially consistent, as the caller's flag below: either the caller sees this row when it
  // looks before falling asleep, or this side sees it asleep and wakes it.
  reader_.published.store(reader_.published.load(std::memory_order_relaxed) + 1);
  if (flags_.callerWaiting && callerMayGo()) {
    { std::lock_guard lock(mutex_); }
    // Outside the lock, so the woken caller does not block on it at once.
    callerWake_.notify_one();
  }
}

void PipelinedTableRows::readerLoop() noexcept {
  const std::size_t columns = slots_.front()->row.table().columns.size();
  for (;;) {
    Slot* slot = acquireForReader();
    if (slot == nullptr) break;
    slot->failure = Failure::None;
    slot->error = nullptr;
    slot->last = false;
    slot->bytes = 0;
    BufferedRow& row = slot->row;
    for (std::size_t k = 0; k < columns; ++k) {
      if (std::as_const(row).text(k).capacity() > limits_.keepCapacity)
        std::string().swap(row.text(k));
    }
    for (std::string& s : row.bound().scratch) {
      if (s.capacity() > limits_.keepCapacity) std::string().swap(s);
    }
    try {
      row.read(source_);
    } catch (...) {
      slot->failure = Failure::Read;
      slot->error = std::current_exception();
      slot->last = true;
    }
    if (slot->failure == Failure::None) {
      // The writer's thread is the busier one: the values' classifying is done here.
      if (classifier_ != nullptr) classifier_->classify(row);
      std::size_t bytes = 0;
      for (std::size_t k = 0; k < columns; ++k) bytes += std::as_const(row).text(k).size();
      slot->bytes = bytes;
      try {
        source_.Next();
        slot->last = source_.Eof();
      } catch (...) {
        slot->failure = Failure::Next;
        slot->error = std::current_exception();
        slot->last = true;
      }
    }
    publish(*slot);
    if (slot->last) return;
  }
  // Stopped by the caller: nothing more is published, and the caller no longer waits.
  flags_.readerDone = true;
}

void PipelinedTableRows::wakeReaderIfItMayGo() {
  if (!flags_.readerWaiting || !readerMayGo()) return;
  // Through the mutex, so the wake cannot fall between the reader's last look and its sleep.
  { std::lock_guard lock(mutex_); }
  readerWake_.notify_one();
}

BufferedRow& PipelinedTableRows::read() {
  assert(!caller_.eof);
  // The row before is done with: its slot may be filled again. Sequentially consistent, as the
  // reader's flag: either the reader sees the slot free before falling asleep, or this side sees
  // it asleep.
  caller_.released.store(caller_.taken);
  wakeReaderIfItMayGo();
  if (caller_.publishedSeen == caller_.taken)
    caller_.publishedSeen = reader_.published.load(std::memory_order_acquire);
  if (caller_.publishedSeen == caller_.taken) {
    std::unique_lock lock(mutex_);
    flags_.callerWaiting = true;
    if (flags_.readerWaiting && readerMayGo()) readerWake_.notify_one();
    // A slow source must not hold the window's pump back for half a ring: after a short wait
    // any row will do.
    if (!callerWake_.wait_for(lock, kBatchWait, [this] { return callerMayGo(); })) {
      flags_.callerWantsAny = true;
      callerWake_.wait(lock, [this] { return callerMayGo(); });
      flags_.callerWantsAny = false;
    }
    flags_.callerWaiting = false;
    caller_.publishedSeen = reader_.published.load(std::memory_order_acquire);
  }
  Slot& slot = *slots_[caller_.taken % slots_.size()];
  ++caller_.taken;
  // Sequentially consistent too: a reader held back by the bytes may go once this row is taken.
  caller_.bytes.store(caller_.bytes.load(std::memory_order_relaxed) + slot.bytes);
  wakeReaderIfItMayGo();
  caller_.current = &slot;
  if (slot.failure == Failure::Read) std::rethrow_exception(slot.error);
  return slot.row;
}

void PipelinedTableRows::next() {
  assert(caller_.current != nullptr);
  if (caller_.current->failure == Failure::Next) std::rethrow_exception(caller_.current->error);
  if (caller_.current->last) caller_.eof = true;
}

std::int64_t PipelinedTableRows::rowsReadAhead() const {
  return static_cast<std::int64_t>(reader_.published.load());
}

}  // namespace vx
