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

#include "platform/ado.h"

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
  eof_ = source_.Eof();
  if (!eof_) reader_ = std::thread([this] { readerLoop(); });
}

PipelinedTableRows::~PipelinedTableRows() {
  if (!reader_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  readerWake_.notify_one();
  reader_.join();
}

bool PipelinedTableRows::readerMayGo() const {
  const std::uint64_t held = published_ - released_;
  return stop_ || (held <= limits_.rows / 2 && bytesWaiting_ <= limits_.bytes / 2);
}

bool PipelinedTableRows::callerMayGo() const {
  const std::uint64_t waiting = published_ - taken_;
  return waiting > 0 &&
         (callerWantsAny_ || waiting >= limits_.rows / 2 || readerDone_ || readerWaiting_);
}

PipelinedTableRows::Slot* PipelinedTableRows::acquireForReader() {
  std::unique_lock lock(mutex_);
  const bool full = published_ - released_ >= limits_.rows || bytesWaiting_ >= limits_.bytes;
  if (full && !stop_) {
    readerWaiting_ = true;
    if (callerWaiting_ && callerMayGo()) callerWake_.notify_one();
    readerWake_.wait(lock, [this] { return readerMayGo(); });
    readerWaiting_ = false;
  }
  if (stop_) return nullptr;
  assert(published_ - released_ < limits_.rows);
  return slots_[published_ % slots_.size()].get();
}

void PipelinedTableRows::publish(Slot& slot) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    assert(&slot == slots_[published_ % slots_.size()].get());
    ++published_;
    bytesWaiting_ += slot.bytes;
    if (slot.last) readerDone_ = true;
    wake = callerWaiting_ && callerMayGo();
  }
  // Outside the lock, so the woken caller does not block on it at once.
  if (wake) callerWake_.notify_one();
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
      if (row.text(k).capacity() > limits_.keepCapacity) std::string().swap(row.text(k));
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
      for (std::size_t k = 0; k < columns; ++k) slot->bytes += std::as_const(row).text(k).size();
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
  std::lock_guard lock(mutex_);
  readerDone_ = true;
}

BufferedRow& PipelinedTableRows::read() {
  assert(!eof_);
  std::unique_lock lock(mutex_);
  // The row before is done with: its slot may be filled again.
  released_ = taken_;
  if (published_ == taken_) {
    callerWaiting_ = true;
    if (readerWaiting_ && readerMayGo()) readerWake_.notify_one();
    // A slow source must not hold the window's pump back for half a ring: after a short wait
    // any row will do.
    if (!callerWake_.wait_for(lock, kBatchWait, [this] { return callerMayGo(); })) {
      callerWantsAny_ = true;
      callerWake_.wait(lock, [this] { return callerMayGo(); });
      callerWantsAny_ = false;
    }
    callerWaiting_ = false;
  }
  Slot& slot = *slots_[taken_ % slots_.size()];
  ++taken_;
  bytesWaiting_ -= slot.bytes;
  const bool wake = readerWaiting_ && readerMayGo();
  lock.unlock();
  if (wake) readerWake_.notify_one();
  current_ = &slot;
  if (slot.failure == Failure::Read) std::rethrow_exception(slot.error);
  return slot.row;
}

void PipelinedTableRows::next() {
  assert(current_ != nullptr);
  if (current_->failure == Failure::Next) std::rethrow_exception(current_->error);
  if (current_->last) eof_ = true;
}

std::int64_t PipelinedTableRows::rowsReadAhead() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::int64_t>(published_);
}

}  // namespace vx
